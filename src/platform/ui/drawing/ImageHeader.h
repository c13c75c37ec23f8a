#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kw {

// What an encoded PNG, JPEG or GIF announces about itself, read from its bytes without decoding
// any of it. Decoders allocate the whole frame as soon as they have read the size, whatever they
// are asked to scale to, so the size has to be judged before a decoder sees the bytes.
struct ImageHeader {
    enum class Format { PNG, JPEG, GIF };
    Format format = Format::PNG;
    // The canvas a decoder allocates. For a GIF, the logical screen grown to take in every frame,
    // since a frame may reach past the screen it is drawn on.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // JPEG: how many scans the bytes hold. A progressive decoder goes over the whole image once
    // per scan, and a scan can be a handful of bytes.
    int scans = 0;
    bool progressive = false;

    // Nothing for bytes that are not a PNG, JPEG or GIF, or whose header is cut short or
    // malformed before the size.
    static std::optional<ImageHeader> read(std::span<const std::uint8_t> bytes);
};

} // namespace kw
