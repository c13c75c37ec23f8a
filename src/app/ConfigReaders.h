#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/drawing/Colour.h"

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

// The colour from the three keys <prefix>red, <prefix>green, <prefix>blue of `section` (prefix
// such as "header_bg_"), each 0 to 255 divided by 255, alpha 1. A missing component reads as 0.
Colour readColour(const Value& section, std::string_view prefix);
// True when all three components are present.
bool hasColour(const Value& section, std::string_view prefix);

// The story limit: configuration -> max_stories read as an integer; absent, 0, or a value that
// does not read as an integer means 100. A negative limit is returned as is (it keeps every entry).
std::int64_t maxStories(const Value& plist);
constexpr std::int64_t defaultMaxStories = 100;

// What a module's tab shows, from modules[i] -> fields -> type. Type names are compared exactly:
// "Album" or no type at all makes a feed, as does a type that is not text.
enum class ModuleKind {
    Feed,
    Album,
    GeoRSS,
    Message,
    HTML,
};
ModuleKind moduleKind(const Value& module);
// The same decision for the text of a `type` key.
ModuleKind moduleKindForType(std::string_view type);

// Push registration is asked for only when application -> urbanairship_app_key and
// urbanairship_app_secret are both there as text (an empty text still counts: it is there).
bool pushRegistrationConfigured(const Value& plist);

// configuration -> header_image switches the header image on by being there at all; its value,
// even false, is never looked at.
bool hasHeaderImage(const Value& plist);
// The bundle resource drawn into every module's bar when the header image is on.
constexpr const char* headerImageFile = "header_image.png";

// configuration -> ad_type as text. Absent and "" are different answers: only "" switches ads off.
std::optional<std::string> adType(const Value& plist);
// configuration -> ad_tag as text, read the same way.
std::optional<std::string> adTag(const Value& plist);
// Whether a screen creates its ad manager: yes unless ad_type or ad_tag is the empty text. With
// both absent the manager is still created, and shows nothing.
bool usesAdvertising(const Value& plist);

} // namespace kw
