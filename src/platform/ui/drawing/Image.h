#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

struct _cairo_surface;

namespace kw {

// A decoded bitmap image: what a thumbnail, a photo or an icon is once loaded. Immutable and
// shareable between threads. Decoding, scaling and encoding go through gdk-pixbuf.
class Image {
public:
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Images wider or taller than this are refused when decoding: a hostile file can announce any
    // size, and the pixels would be allocated before a single one is read.
    static constexpr int maximumDimension = 8192;
    static constexpr std::int64_t maximumPixels = 40'000'000;
    // A progressive JPEG is decoded once per scan over the whole image, and a scan can be a few
    // bytes: the scans are limited, and so are scans times pixels. Encoders write about ten scans,
    // which a picture of the largest size may have.
    static constexpr int maximumScans = 100;
    static constexpr std::int64_t maximumScanPixels = 10 * maximumPixels;

    // PNG, JPEG and GIF (first frame), told by their first bytes; EXIF orientation is applied.
    // Nothing for bytes that are not one of those or exceed the limits, judged from the header
    // before anything is decoded.
    static std::shared_ptr<const Image> imageWithData(std::span<const std::uint8_t> bytes);
    static std::shared_ptr<const Image> imageWithContentsOfFile(const std::filesystem::path& path);
    // A resource image by name ("blueArrow.png", "tabbar_images/news.png"): the branded bundle's
    // own when it has one, else the generic app's (Paths::resource). Kept once read, as screens
    // ask for the same few images again and again. Nothing when neither has it or it cannot be read.
    static std::shared_ptr<const Image> imageNamed(const std::string& name);
    // A PNG whose pixels are decoded the first time they are needed (from any thread), for
    // thumbnails read back from an archive: a list shows a few of them, and writing the archive
    // again needs only the bytes. Nothing for bytes that are not laid out as a PNG within the size
    // limits; a PNG whose compressed data is damaged shows as transparent.
    static std::shared_ptr<const Image> imageWithPNGData(std::vector<std::uint8_t> png);
    // An RGBA image of one colour, for placeholders and tests.
    static std::shared_ptr<const Image> imageWithColour(int width, int height, std::uint32_t rgba);
    // An image of the given 8-bit RGBA pixels (not premultiplied), row after row without padding;
    // nothing when the size and the pixels disagree or exceed the limits.
    static std::shared_ptr<const Image> imageWithRGBAPixels(int width, int height, std::span<const std::uint8_t> rgba);

    int width() const;
    int height() const;
    bool hasAlpha() const;

    // The pixels as 8-bit RGBA, row after row without padding.
    std::vector<std::uint8_t> rgbaPixels() const;

    std::optional<std::vector<std::uint8_t>> pngRepresentation() const;
    // Quality 0 to 1.
    std::optional<std::vector<std::uint8_t>> jpegRepresentation(double quality) const;

    enum class Interpolation { Nearest, Smooth };
    std::shared_ptr<const Image> scaledTo(int width, int height, Interpolation interpolation = Interpolation::Smooth) const;

    // The backend's own handle (a GdkPixbuf*), for platform code that draws it.
    void* nativeHandle() const { return pixbuf(); }
    // The pixels as a Cairo image surface (premultiplied ARGB, or RGB when no pixel is
    // transparent), made on first use and kept: a list draws the same thumbnail on every frame.
    // Any thread.
    _cairo_surface* cairoSurface() const;
    // No pixel is transparent: drawn, the picture covers its rectangle.
    bool isOpaque() const;
    // The pixels at twice their size, resampled once with good filtering and kept: on a 2x canvas
    // an image drawn at its own size in points is then copied pixel for pixel instead of being
    // resampled on every frame (a list's row backgrounds and thumbnails). Nothing for an image
    // larger than doubledLimit pixels, which is resampled as it is drawn. Any thread.
    _cairo_surface* cairoSurfaceDoubled() const;
    static constexpr int doubledLimit = 1024 * 1024;

private:
    explicit Image(void* pixbuf);
    // The pixels, decoding the PNG bytes first if that has not happened yet.
    void* pixbuf() const;

    mutable std::once_flag m_decoded;
    mutable std::once_flag m_surfaceMade;
    mutable _cairo_surface* m_surface = nullptr;
    mutable std::once_flag m_doubledMade;
    mutable _cairo_surface* m_doubled = nullptr;
    mutable void* m_pixbuf = nullptr;
    // The PNG bytes the image was decoded (or is to be decoded) from, so archiving it again does
    // not re-encode.
    std::optional<std::vector<std::uint8_t>> m_png;
    int m_pngWidth = 0;
    int m_pngHeight = 0;
};

} // namespace kw
