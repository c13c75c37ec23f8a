#include "platform/ui/Image.h"

#include <gtest/gtest.h>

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
