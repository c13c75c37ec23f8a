#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace kw {

// Property-list files in XML or binary form, through libplist. Reading detects the form; a
// document that does not parse yields the reason, never a crash.
class PropertyList {
public:
    enum class Format { XML, Binary };

    // Deeper nesting than this is refused rather than recursed into.
    static constexpr int maximumDepth = 256;

    static Result<Value> read(std::span<const std::uint8_t> bytes);
    static Result<Value> read(std::string_view bytes);
    static Result<Value> readFile(const std::filesystem::path& path);

    // Fails for an absent value (there is nothing to write) or a node nested too deeply.
    static Result<std::vector<std::uint8_t>> write(const Value& value, Format format);
    // Written atomically: the file holds the old or the new list, never a mix.
    static Status writeFile(const std::filesystem::path& path, const Value& value, Format format);
};

} // namespace kw
