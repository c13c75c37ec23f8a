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

    // A binary list is a graph, and libplist copies a shared object once per reference, so reading
    // one first bounds the text and data it expands into. By default the bound is in proportion to
    // the file: room for the sharing any writer does of its own accord, never for fan-out. A reader
    // whose own writer stores equal texts once and knows the most it ever writes (the feed store)
    // names that as `maximumExpandedBytes`; the larger of the two bounds holds.
    static Result<Value> read(std::span<const std::uint8_t> bytes, std::uint64_t maximumExpandedBytes = 0);
    static Result<Value> read(std::string_view bytes, std::uint64_t maximumExpandedBytes = 0);
    static Result<Value> readFile(const std::filesystem::path& path);
    // The checks read() makes before the bytes reach libplist, with the same bounds: a writer runs
    // them on what it is about to store, so that nothing it stores is refused when read back.
    static Status checkExpansion(std::string_view bytes, std::uint64_t maximumExpandedBytes = 0);

    // Fails for an absent value (there is nothing to write) or a node nested too deeply.
    static Result<std::vector<std::uint8_t>> write(const Value& value, Format format);
    // Written atomically: the file holds the old or the new list, never a mix.
    static Status writeFile(const std::filesystem::path& path, const Value& value, Format format);
};

} // namespace kw
