#include "platform/ui/drawing/ImageHeader.h"

#include <algorithm>
#include <string_view>

namespace kw {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool startsWith(Bytes bytes, std::string_view magic)
{
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin(), [](char a, std::uint8_t b) {
        return static_cast<std::uint8_t>(a) == b;
    });
}

std::uint32_t bigEndian32(Bytes bytes, size_t at)
{
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) | (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}

std::uint32_t bigEndian16(Bytes bytes, size_t at)
{
    return (std::uint32_t(bytes[at]) << 8) | bytes[at + 1];
}

std::uint32_t littleEndian16(Bytes bytes, size_t at)
{
    return std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8);
}

// The IHDR chunk comes first and holds the size.
std::optional<ImageHeader> readPNG(Bytes bytes)
{
    if (bytes.size() < 8 + 8 + 13 || bigEndian32(bytes, 8) != 13 || !startsWith(bytes.subspan(12), "IHDR"))
        return std::nullopt;
    ImageHeader header;
    header.format = ImageHeader::Format::PNG;
    header.width = bigEndian32(bytes, 16);
    header.height = bigEndian32(bytes, 20);
    return header;
}

// Marker segments up to the frame header (SOFn) give the size; the scans after it are counted by
// their SOS markers, found by stepping over each scan's entropy-coded data.
std::optional<ImageHeader> readJPEG(Bytes bytes)
{
    ImageHeader header;
    header.format = ImageHeader::Format::JPEG;
    bool haveFrame = false;
    size_t at = 2;
    while (at < bytes.size()) {
        if (bytes[at] != 0xff)
            break; // not a marker where one must be: the decoder gives up here too
        while (at < bytes.size() && bytes[at] == 0xff)
            ++at; // fill bytes may precede a marker
        if (at >= bytes.size())
            break;
        std::uint8_t marker = bytes[at++];
        if (marker == 0xd9)
            break; // end of image
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // markers without a segment
        if (bytes.size() - at < 2)
            break;
        size_t length = bigEndian16(bytes, at);
        if (length < 2)
            return haveFrame ? std::optional(header) : std::nullopt;
        bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame && !haveFrame) {
            if (length < 8 || bytes.size() - at < 7)
                return std::nullopt;
            header.height = bigEndian16(bytes, at + 3);
            header.width = bigEndian16(bytes, at + 5);
            header.progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
            haveFrame = true;
        }
        if (marker == 0xda && !haveFrame)
            return std::nullopt; // image data before the frame header
        at = std::min(bytes.size(), at + length);
        if (marker != 0xda)
            continue;
        ++header.scans;
        // Entropy-coded data runs to the next marker: an 0xff that is neither a stuffed zero nor
        // a restart marker.
        while (at < bytes.size()) {
            auto next = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), std::uint8_t(0xff));
            at = static_cast<size_t>(next - bytes.begin());
            if (bytes.size() - at < 2)
                return header;
            std::uint8_t following = bytes[at + 1];
            if (following == 0x00 || (following >= 0xd0 && following <= 0xd7))
                at += 2;
            else if (following == 0xff)
                at += 1;
            else
                break;
        }
    }
    if (!haveFrame)
        return std::nullopt;
    return header;
}

// The logical screen, then every frame's descriptor, stepping over colour tables, extensions and
// image data by their lengths.
std::optional<ImageHeader> readGIF(Bytes bytes)
{
    if (bytes.size() < 13)
        return std::nullopt;
    ImageHeader header;
    header.format = ImageHeader::Format::GIF;
    header.width = littleEndian16(bytes, 6);
    header.height = littleEndian16(bytes, 8);
    auto colourTable = [](std::uint8_t flags) -> size_t { return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0; };
    // Past a run of sub-blocks (each a length byte and its data) and the empty one that ends it.
    auto skipSubBlocks = [&](size_t at) {
        while (at < bytes.size() && bytes[at] != 0)
            at += 1 + bytes[at];
        return std::min(bytes.size(), at + 1);
    };
    size_t at = 13 + colourTable(bytes[10]);
    while (at < bytes.size()) {
        std::uint8_t block = bytes[at];
        if (block == 0x21) {
            at = skipSubBlocks(at + 2);
        } else if (block == 0x2c) {
            if (bytes.size() - at < 10)
                break;
            std::int64_t left = littleEndian16(bytes, at + 1);
            std::int64_t top = littleEndian16(bytes, at + 3);
            std::int64_t width = littleEndian16(bytes, at + 5);
            std::int64_t height = littleEndian16(bytes, at + 7);
            header.width = std::max(header.width, left + width);
            header.height = std::max(header.height, top + height);
            // The descriptor, a local colour table, the LZW code size, then the data.
            at = skipSubBlocks(at + 10 + colourTable(bytes[at + 9]) + 1);
        } else if (block == 0x3b) {
            break; // the trailer
        } else {
            // gdk-pixbuf's GIF decoder passes over a byte that starts no block and reads on, so a
            // frame after it still counts.
            ++at;
        }
    }
    return header;
}

} // namespace

std::optional<ImageHeader> ImageHeader::read(std::span<const std::uint8_t> bytes)
{
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n"))
        return readPNG(bytes);
    if (startsWith(bytes, "\xff\xd8\xff"))
        return readJPEG(bytes);
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a"))
        return readGIF(bytes);
    return std::nullopt;
}

} // namespace kw
