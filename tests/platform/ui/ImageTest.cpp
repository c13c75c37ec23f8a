#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/ImageCanvas.h"
#include "platform/ui/drawing/ImageHeader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string_view>
#include <thread>
#include <zlib.h>

namespace kw {
namespace {

// A PNG that announces the given size and then ends: enough for a decoder to decide how much
// memory it would need.
std::vector<std::uint8_t> pngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> bytes { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::uint8_t ihdr[] = { 'I', 'H', 'D', 'R',
                            std::uint8_t(width >> 24), std::uint8_t(width >> 16), std::uint8_t(width >> 8), std::uint8_t(width),
                            std::uint8_t(height >> 24), std::uint8_t(height >> 16), std::uint8_t(height >> 8), std::uint8_t(height),
                            8, 6, 0, 0, 0 };
    bytes.insert(bytes.end(), { 0, 0, 0, 13 });
    bytes.insert(bytes.end(), std::begin(ihdr), std::end(ihdr));
    uLong crc = crc32(0, ihdr, sizeof ihdr);
    bytes.insert(bytes.end(), { std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8), std::uint8_t(crc) });
    return bytes;
}

void putBigEndian16(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    bytes.insert(bytes.end(), { std::uint8_t(value >> 8), std::uint8_t(value) });
}

void putLittleEndian16(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    bytes.insert(bytes.end(), { std::uint8_t(value), std::uint8_t(value >> 8) });
}

// A greyscale JPEG announcing the size, with one-code Huffman tables and `scans` scans of a few
// bytes each: what a decoder needs to start and to go over the whole image once per scan.
std::vector<std::uint8_t> jpegHeader(std::uint32_t width, std::uint32_t height, bool progressive = false, int scans = 1)
{
    std::vector<std::uint8_t> bytes { 0xff, 0xd8 };
    auto segment = [&](std::uint8_t marker, std::vector<std::uint8_t> data) {
        bytes.insert(bytes.end(), { 0xff, marker });
        putBigEndian16(bytes, static_cast<std::uint32_t>(data.size() + 2));
        bytes.insert(bytes.end(), data.begin(), data.end());
    };
    std::vector<std::uint8_t> quantisation(65, 1);
    quantisation[0] = 0;
    segment(0xdb, quantisation);
    std::vector<std::uint8_t> frame { 8 };
    putBigEndian16(frame, height);
    putBigEndian16(frame, width);
    frame.insert(frame.end(), { 1, 1, 0x11, 0 });
    segment(progressive ? 0xc2 : 0xc0, frame);
    std::vector<std::uint8_t> huffman;
    for (std::uint8_t table : { 0x00, 0x10 }) {
        huffman.insert(huffman.end(), { table, 1 });
        huffman.insert(huffman.end(), 15, 0);
        huffman.push_back(0);
    }
    segment(0xc4, huffman);
    for (int i = 0; i < scans; ++i) {
        segment(0xda, { 1, 1, 0, 0, std::uint8_t(progressive ? 0 : 63), 0 });
        // Entropy-coded data holding a stuffed 0xff and a restart marker, which do not end it.
        bytes.insert(bytes.end(), { 0x00, 0xff, 0x00, 0xff, 0xd0, 0x00 });
    }
    bytes.insert(bytes.end(), { 0xff, 0xd9 });
    return bytes;
}

// A GIF89a whose logical screen and single frame have the given sizes; the frame holds the data
// of one pixel.
std::vector<std::uint8_t> gifHeader(std::uint32_t screenWidth, std::uint32_t screenHeight, std::uint32_t frameWidth,
                                    std::uint32_t frameHeight, std::uint32_t frameLeft = 0)
{
    std::vector<std::uint8_t> bytes { 'G', 'I', 'F', '8', '9', 'a' };
    putLittleEndian16(bytes, screenWidth);
    putLittleEndian16(bytes, screenHeight);
    bytes.insert(bytes.end(), { 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0 });
    // A graphic control extension before the frame, as animated GIFs have.
    bytes.insert(bytes.end(), { 0x21, 0xf9, 4, 0, 0, 0, 0, 0 });
    bytes.push_back(0x2c);
    putLittleEndian16(bytes, frameLeft);
    putLittleEndian16(bytes, 0);
    putLittleEndian16(bytes, frameWidth);
    putLittleEndian16(bytes, frameHeight);
    bytes.insert(bytes.end(), { 0, 2, 2, 0x44, 0x01, 0, 0x3b });
    return bytes;
}

TEST(Image, EncodesAndDecodesPngAndJpeg)
{
    auto image = Image::imageWithColour(20, 10, 0x336699ff);
    ASSERT_TRUE(image);
    auto png = image->pngRepresentation();
    ASSERT_TRUE(png);
    auto fromPng = Image::imageWithData(*png);
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(fromPng->width(), 20);
    EXPECT_EQ(fromPng->height(), 10);
    EXPECT_EQ(fromPng->rgbaPixels(), image->rgbaPixels());
    EXPECT_EQ(fromPng->pngRepresentation(), png) << "decoded PNG bytes are kept, not re-encoded";

    auto jpeg = image->jpegRepresentation(0.9);
    ASSERT_TRUE(jpeg);
    auto fromJpeg = Image::imageWithData(*jpeg);
    ASSERT_TRUE(fromJpeg);
    auto pixel = fromJpeg->rgbaPixels();
    EXPECT_NEAR(pixel[0], 0x33, 4);
    EXPECT_NEAR(pixel[1], 0x66, 4);
    EXPECT_NEAR(pixel[2], 0x99, 4);
    EXPECT_GT(image->jpegRepresentation(1.0)->size(), image->jpegRepresentation(0.05)->size());

    // GIF is decoded too (feeds' thumbnails often are); gdk-pixbuf cannot write one, so a 1x1 literal.
    const std::vector<std::uint8_t> gif { 0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00,
                                          0xff, 0xff, 0xff, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44,
                                          0x01, 0x00, 0x3b };
    auto fromGif = Image::imageWithData(gif);
    ASSERT_TRUE(fromGif);
    EXPECT_EQ(fromGif->width(), 1);
    EXPECT_EQ(fromGif->rgbaPixels()[0], 0xff) << "the first palette colour, red";
}

TEST(Image, RefusesWhatIsNotAnImageOrTooLarge)
{
    auto png = *Image::imageWithColour(16, 16, 0xff0000ff)->pngRepresentation();
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* what;
    };
    Case cases[] = {
        { {}, "empty" },
        { { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e' }, "text" },
        { std::vector<std::uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2)), "truncated" },
        { pngHeaderOnly(100000, 100000), "announces ten billion pixels" },
        { pngHeaderOnly(9000, 10), "wider than the limit" },
    };
    for (auto& c : cases)
        EXPECT_FALSE(Image::imageWithData(c.bytes)) << c.what;
}

TEST(ImageHeader, ReadsTheSizeFromTheBytes)
{
    auto image = Image::imageWithColour(20, 10, 0x336699ff);
    auto png = *image->pngRepresentation();
    auto jpeg = *image->jpegRepresentation(0.9);
    using Format = ImageHeader::Format;
    struct Case {
        std::vector<std::uint8_t> bytes;
        Format format;
        std::int64_t width, height;
        int scans;
        const char* what;
    };
    Case cases[] = {
        { png, Format::PNG, 20, 10, 0, "an encoded PNG" },
        { pngHeaderOnly(30000, 30000), Format::PNG, 30000, 30000, 0, "a PNG header alone" },
        { pngHeaderOnly(0xffffffff, 1), Format::PNG, 0xffffffff, 1, 0, "a PNG width past any int" },
        { jpeg, Format::JPEG, 20, 10, 1, "an encoded JPEG" },
        { jpegHeader(30000, 20000), Format::JPEG, 30000, 20000, 1, "a baseline JPEG header" },
        { jpegHeader(640, 480, true, 500), Format::JPEG, 640, 480, 500, "a progressive JPEG of 500 scans" },
        { gifHeader(30000, 20000, 1, 1), Format::GIF, 30000, 20000, 0, "a large GIF screen" },
        { gifHeader(1, 1, 30000, 20000), Format::GIF, 30000, 20000, 0, "a large frame on a small screen" },
        { gifHeader(10, 10, 10, 10, 65000), Format::GIF, 65010, 10, 0, "a frame placed far past the screen" },
    };
    for (auto& c : cases) {
        auto header = ImageHeader::read(c.bytes);
        ASSERT_TRUE(header) << c.what;
        EXPECT_EQ(header->format, c.format) << c.what;
        EXPECT_EQ(header->width, c.width) << c.what;
        EXPECT_EQ(header->height, c.height) << c.what;
        EXPECT_EQ(header->scans, c.scans) << c.what;
    }
    EXPECT_TRUE(ImageHeader::read(jpegHeader(8, 8, true))->progressive);
    EXPECT_FALSE(ImageHeader::read(jpeg)->progressive);

    auto cut = [](std::vector<std::uint8_t> bytes, size_t size) { return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size)); };
    auto jpegWithoutFrame = std::vector<std::uint8_t> { 0xff, 0xd8, 0xff, 0xda, 0, 2, 0xff, 0xd9 };
    struct Unread {
        std::vector<std::uint8_t> bytes;
        const char* what;
    };
    Unread unread[] = {
        { {}, "nothing" },
        { { 'B', 'M', 0x3a, 0, 0, 0 }, "a format not read (BMP)" },
        { cut(pngHeaderOnly(16, 16), 20), "a PNG cut inside its IHDR" },
        { cut(jpegHeader(16, 16), 14), "a JPEG cut before its frame header" },
        { jpegWithoutFrame, "a JPEG scan before any frame header" },
        { cut(gifHeader(16, 16, 16, 16), 10), "a GIF cut inside its screen descriptor" },
    };
    for (auto& c : unread)
        EXPECT_FALSE(ImageHeader::read(c.bytes)) << c.what;
}

// Each of these would have the decoder allocate (or work through) far more than the bytes
// suggest; the header alone refuses them, in both ways of making an image.
TEST(Image, RefusesPastTheLimitsBeforeDecoding)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* what;
    };
    // The GIF decoder passes over bytes that start no block; a frame behind one still counts.
    auto strayByte = gifHeader(1, 1, 30000, 30000);
    strayByte.insert(std::find(strayByte.begin() + 13, strayByte.end(), std::uint8_t(0x2c)), std::uint8_t(0));
    Case cases[] = {
        { pngHeaderOnly(Image::maximumDimension + 1, 10), "PNG too wide" },
        { pngHeaderOnly(10, Image::maximumDimension + 1), "PNG too tall" },
        { pngHeaderOnly(8000, 8000), "PNG of too many pixels" },
        { pngHeaderOnly(0, 10), "PNG of no width" },
        { jpegHeader(30000, 30000), "JPEG of 30000x30000" },
        { jpegHeader(8000, 8000, true), "progressive JPEG of too many pixels" },
        { jpegHeader(64, 64, true, Image::maximumScans + 1), "JPEG of too many scans" },
        { jpegHeader(8000, 5000, true, 11), "JPEG of too many scans for its size" },
        { gifHeader(30000, 30000, 1, 1), "GIF screen of 30000x30000" },
        { gifHeader(1, 1, 30000, 30000), "GIF frame of 30000x30000 on a small screen" },
        { gifHeader(8000, 1, 8000, 1, 8000), "GIF frame placed past the widest canvas" },
        { strayByte, "GIF frame of 30000x30000 behind a stray byte" },
    };
    for (auto& c : cases)
        EXPECT_FALSE(Image::imageWithData(c.bytes)) << c.what;
    EXPECT_FALSE(Image::imageWithPNGData(pngHeaderOnly(8000, 8000))) << "too many pixels for a deferred PNG";

    // Just within the limits, the same shapes decode.
    auto small = Image::imageWithData(gifHeader(64, 64, 1, 1));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 64);
    EXPECT_TRUE(Image::imageWithData(jpegHeader(64, 64, true, Image::maximumScans))) << "the scan limit itself is accepted";
}

TEST(Image, Scaling)
{
    auto image = Image::imageWithColour(4, 4, 0x00ff00ff);
    auto scaled = image->scaledTo(2, 8, Image::Interpolation::Nearest);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width(), 2);
    EXPECT_EQ(scaled->height(), 8);
    EXPECT_EQ(scaled->rgbaPixels()[1], 0xff);
    EXPECT_FALSE(image->scaledTo(0, 5));
}

// Where a chunk of the given type starts in a PNG (its length field), or npos.
size_t chunkAt(const std::vector<std::uint8_t>& png, std::string_view type)
{
    std::string_view text(reinterpret_cast<const char*>(png.data()), png.size());
    size_t at = text.find(type);
    return at == std::string_view::npos ? at : at - 4;
}

TEST(Image, PNGDecodedWhenFirstNeeded)
{
    auto source = Image::imageWithColour(24, 12, 0x20406080);
    auto png = *source->pngRepresentation();
    auto deferred = Image::imageWithPNGData(png);
    ASSERT_TRUE(deferred);
    EXPECT_EQ(deferred->pngRepresentation(), png) << "stored again as it came, without a decode";
    EXPECT_EQ(deferred->width(), 24);
    EXPECT_EQ(deferred->height(), 12);
    EXPECT_EQ(deferred->rgbaPixels(), source->rgbaPixels());

    auto noData = png;
    size_t idat = chunkAt(noData, "IDAT");
    noData[idat + 4] = 'x'; // a chunk of an unknown kind instead of the image data
    auto damaged = png;
    for (size_t i = chunkAt(damaged, "IDAT") + 8; i < chunkAt(damaged, "IEND"); ++i)
        damaged[i] ^= 0x5a;
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool accepted;
        const char* what;
    };
    Case cases[] = {
        { { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g' }, false, "text" },
        { std::vector<std::uint8_t>(png.begin(), png.end() - 6), false, "cut inside its last chunk" },
        { pngHeaderOnly(100000, 100000), false, "announces ten billion pixels" },
        { noData, false, "no image data" },
        { damaged, true, "image data damaged" },
    };
    for (auto& c : cases) {
        auto image = Image::imageWithPNGData(c.bytes);
        EXPECT_EQ(image != nullptr, c.accepted) << c.what;
        if (image) {
            // Decoding fails late: the image keeps its size and shows nothing.
            EXPECT_EQ(image->width(), 24) << c.what;
            EXPECT_EQ(image->rgbaPixels()[3], 0) << c.what;
        }
    }
}

// A picture with no transparent pixel is drawn as a copy (a surface without alpha), one with any
// transparency is blended; at 1x and through the doubled pixels a 2x canvas uses, a transparent
// pixel must still show what lies under it, and an opaque picture must cover it.
TEST(Image, OpaquePicturesCoverAndTransparentPixelsShowThrough)
{
    struct Case {
        const char* what;
        std::uint8_t cornerAlpha; // of the top-left pixel; the others are opaque
        bool opaque;
    };
    Case cases[] = { { "every pixel opaque", 255, true }, { "one pixel transparent", 0, false }, { "one pixel half", 128, false } };
    for (auto& c : cases) {
        std::vector<std::uint8_t> rgba;
        for (int i = 0; i < 8 * 8; ++i)
            rgba.insert(rgba.end(), { 0x20, 0x40, 0xc0, std::uint8_t(i == 0 ? c.cornerAlpha : 255) });
        auto image = Image::imageWithRGBAPixels(8, 8, rgba);
        ASSERT_TRUE(image);
        auto fromPNG = Image::imageWithPNGData(*image->pngRepresentation());
        for (auto& picture : { image, fromPNG }) {
            EXPECT_EQ(picture->isOpaque(), c.opaque) << c.what;
            for (double scale : { 1.0, 2.0 }) {
                ImageCanvas canvas({ 8, 8 }, scale);
                canvas.context().fillRect({ 0, 0, 8, 8 }, Colour::rgb255(255, 0, 0));
                canvas.context().drawImage(*picture, { 0, 0, 8, 8 });
                EXPECT_EQ(canvas.pixelAt(int(4 * scale), int(4 * scale)), 0x2040c0ffu) << c.what << " at " << scale << "x";
                std::uint32_t corner = canvas.pixelAt(0, 0);
                if (c.cornerAlpha == 255)
                    EXPECT_EQ(corner, 0x2040c0ffu) << c.what << " at " << scale << "x";
                else
                    EXPECT_GT(corner >> 24, 0x40u) << c.what << " at " << scale << "x: the red under it shows";
            }
        }
    }
}

// Under ThreadSanitizer too: the first uses of one image from several threads decode it once.
TEST(ImageThreads, DeferredDecodeFromManyThreads)
{
    auto source = Image::imageWithColour(16, 16, 0x11223344);
    auto deferred = Image::imageWithPNGData(*source->pngRepresentation());
    ASSERT_TRUE(deferred);
    std::vector<std::vector<std::uint8_t>> seen(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = deferred->rgbaPixels(); });
    for (auto& thread : threads)
        thread.join();
    for (auto& pixels : seen)
        EXPECT_EQ(pixels, source->rgbaPixels());
}

} // namespace
} // namespace kw
