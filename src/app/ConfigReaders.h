#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// The rules every screen uses to read a configuration value. A value of an unexpected type (a
// dictionary where a boolean is expected, say) is a configuration error, read as false / 0 /
// absent, never a crash.

// A boolean, a number (non-zero is true), or a text that after leading white space and an
// optional sign starts with Y, y, T, t or a digit 1 to 9. Anything else, or absent, is false.
bool readBoolean(const Value& value);

// An integer, a real, or a text holding a number (its leading number, like the platform's text
// to number conversion); nothing otherwise.
std::optional<double> numberValue(const Value& value);
// The same, with 0 for anything that is not a number.
double readNumber(const Value& value);
// The integer value: integers as they are, reals truncated, texts by their leading integer.
std::optional<std::int64_t> integerValue(const Value& value);

// A text; absent for any other type (absent is not the empty text).
std::optional<std::string> readText(const Value& value);

struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const Colour&) const = default;
};

// The colour from the three keys <prefix>red, <prefix>green, <prefix>blue of `section` (prefix
// such as "header_bg_"), each 0 to 255 divided by 255, alpha 1. A missing component reads as 0.
Colour readColour(const Value& section, std::string_view prefix);
// True when all three components are present.
bool hasColour(const Value& section, std::string_view prefix);

// The story limit: configuration -> max_stories read as an integer; absent, 0, or a value that
// does not read as an integer means 100. A negative limit is returned as is (it keeps every entry).
std::int64_t maxStories(const Value& plist);
constexpr std::int64_t defaultMaxStories = 100;

} // namespace kw
