#include "platform/ui/drawing/Image.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/drawing/ImageHeader.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kw {

namespace {

// gdk-pixbuf finds its format modules on first use, and that step is not safe when two threads
// take it at once (archive writes encode PNGs while a list decodes thumbnails). Done once, before
// any image work on any thread.
void prepareImageFormats()
{
    static std::once_flag once;
    std::call_once(once, [] { g_slist_free(gdk_pixbuf_get_formats()); });
}

GdkPixbuf* pixbufOf(void* handle)
{
    return static_cast<GdkPixbuf*>(handle);
}

bool sizeWithinLimits(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= Image::maximumDimension && height <= Image::maximumDimension
        && width * height <= Image::maximumPixels;
}

// Whether a decoder may be given these bytes: the canvas and the passes over it stay within the
// limits. The frames of an animated GIF need no total of their own: the loader keeps them
// compressed and composes only the first.
bool headerWithinLimits(const ImageHeader& header)
{
    return sizeWithinLimits(header.width, header.height)
        && header.scans <= Image::maximumScans && header.scans * header.width * header.height <= Image::maximumScanPixels;
}

// A second look at the size as the decoder sees it, after the header has passed: any
// disagreement refuses the image. Asking for a 1x1 result keeps the loaders that honour it from
// allocating the full frame.
void limitSize(GdkPixbufLoader* loader, int width, int height, gpointer tooLarge)
{
    if (!sizeWithinLimits(width, height)) {
        *static_cast<bool*>(tooLarge) = true;
        gdk_pixbuf_loader_set_size(loader, 1, 1);
    }
}

std::optional<std::vector<std::uint8_t>> encode(GdkPixbuf* pixbuf, const char* type, const char* key, const char* value)
{
    prepareImageFormats();
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    gboolean ok = key ? gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, key, value, nullptr)
                      : gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, nullptr);
    if (!ok) {
        if (error)
            g_error_free(error);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
    return bytes;
}

// A loader for the format the header names. Only the formats whose size is read beforehand are
// decoded: the other loaders (BMP, TIFF, SVG, icons...) allocate what their header announces, and
// GIO's content sniffing that would pick them costs more than decoding a thumbnail.
GdkPixbufLoader* newLoaderFor(ImageHeader::Format format)
{
    prepareImageFormats();
    switch (format) {
    case ImageHeader::Format::PNG:
        return gdk_pixbuf_loader_new_with_type("png", nullptr);
    case ImageHeader::Format::JPEG:
        return gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
    case ImageHeader::Format::GIF:
        return gdk_pixbuf_loader_new_with_type("gif", nullptr);
    }
    return nullptr;
}

} // namespace

Image::Image(void* pixbuf)
    : m_pixbuf(pixbuf)
{
}

Image::~Image()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
    if (m_doubled)
        cairo_surface_destroy(m_doubled);
    if (m_pixbuf)
        g_object_unref(pixbufOf(m_pixbuf));
}

void* Image::pixbuf() const
{
    std::call_once(m_decoded, [this] {
        if (m_pixbuf || !m_png)
            return;
        auto decoded = imageWithData(*m_png);
        if (decoded && decoded->width() == m_pngWidth && decoded->height() == m_pngHeight) {
            m_pixbuf = g_object_ref(pixbufOf(decoded->pixbuf()));
            return;
        }
        // Laid out as a PNG, but its data does not decode: a transparent image of its size.
        GdkPixbuf* blank = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, m_pngWidth, m_pngHeight);
        if (blank)
            gdk_pixbuf_fill(blank, 0);
        m_pixbuf = blank;
    });
    return m_pixbuf;
}

std::shared_ptr<const Image> Image::imageWithPNGData(std::vector<std::uint8_t> png)
{
    // Walk the chunks: the signature, IHDR first with a size within the limits, every chunk inside
    // the bytes, image data, and IEND. The pixels themselves wait until they are wanted.
    static constexpr std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    auto read32 = [&](size_t at) {
        return (std::uint32_t(png[at]) << 24) | (std::uint32_t(png[at + 1]) << 16) | (std::uint32_t(png[at + 2]) << 8) | std::uint32_t(png[at + 3]);
    };
    if (png.size() < 8 + 25 || !std::equal(std::begin(signature), std::end(signature), png.begin()))
        return nullptr;
    auto header = ImageHeader::read(png);
    if (!header || !headerWithinLimits(*header))
        return nullptr;
    bool hasData = false;
    bool ended = false;
    for (size_t at = 8; !ended;) {
        if (png.size() - at < 12)
            return nullptr;
        std::uint32_t length = read32(at);
        if (length > png.size() - at - 12)
            return nullptr;
        std::string_view type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        hasData = hasData || type == "IDAT";
        ended = type == "IEND";
        at += 12 + length;
    }
    if (!hasData)
        return nullptr;
    std::shared_ptr<Image> image(new Image(nullptr));
    image->m_pngWidth = static_cast<int>(header->width);
    image->m_pngHeight = static_cast<int>(header->height);
    image->m_png = std::move(png);
    return image;
}

std::shared_ptr<const Image> Image::imageWithData(std::span<const std::uint8_t> bytes)
{
    // Judged before any decoder sees the bytes: the PNG loader, for one, allocates the size its
    // header announces even when asked for a smaller result.
    auto header = ImageHeader::read(bytes);
    if (!header || !headerWithinLimits(*header))
        return nullptr;
    GdkPixbufLoader* loader = newLoaderFor(header->format);
    if (!loader)
        return nullptr;
    bool tooLarge = false;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(limitSize), &tooLarge);
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) && !tooLarge;
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
    // Closing is required even after a failed write; it reports truncated images too.
    ok = gdk_pixbuf_loader_close(loader, &error) && ok;
    if (error)
        g_error_free(error);
    GdkPixbuf* pixbuf = ok && !tooLarge ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The loader owns `pixbuf`; keep it past the loader. The oriented copy is either it or new.
    if (pixbuf)
        g_object_ref(pixbuf);
    g_object_unref(loader);
    // Orientation gives a new reference: to the same pixbuf when there is nothing to turn.
    GdkPixbuf* oriented = pixbuf ? gdk_pixbuf_apply_embedded_orientation(pixbuf) : nullptr;
    bool unturned = oriented == pixbuf;
    if (pixbuf)
        g_object_unref(pixbuf);
    if (!oriented)
        return nullptr;
    std::shared_ptr<Image> image(new Image(oriented));
    if (unturned && header->format == ImageHeader::Format::PNG)
        image->m_png.emplace(bytes.begin(), bytes.end());
    return image;
}

std::shared_ptr<const Image> Image::imageWithContentsOfFile(const std::filesystem::path& path)
{
    auto bytes = readFileBytes(path);
    if (!bytes)
        return nullptr;
    return imageWithData(bytes.value());
}

std::shared_ptr<const Image> Image::imageNamed(const std::string& name)
{
    // Kept by name within the folders it is looked up in, so a bundle switched by a test finds its
    // own images, and screens asking for the same few images for every row touch no files.
    std::string key = Paths::bundleFolder().string() + '\n' + Paths::genericResourcesFolder().string() + '\n' + name;
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Image>> cache;
    {
        std::lock_guard lock(mutex);
        if (auto found = cache.find(key); found != cache.end())
            return found->second;
    }
    auto path = Paths::resource(name);
    auto image = path ? imageWithContentsOfFile(*path) : nullptr;
    std::lock_guard lock(mutex);
    return cache.emplace(key, image).first->second;
}

cairo_surface_t* Image::cairoSurfaceDoubled() const
{
    std::call_once(m_doubledMade, [this] {
        if (std::int64_t(width()) * height() > doubledLimit / 4)
            return;
        cairo_surface_t* doubled = cairo_image_surface_create(isOpaque() ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width() * 2, height() * 2);
        if (cairo_surface_status(doubled) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(doubled);
            return;
        }
        cairo_t* cr = cairo_create(doubled);
        cairo_scale(cr, 2, 2);
        cairo_set_source_surface(cr, cairoSurface(), 0, 0);
        // The same sampling a direct draw uses, so both paths give the same pixels.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(doubled);
        m_doubled = doubled;
    });
    return m_doubled;
}

std::shared_ptr<const Image> Image::imageWithColour(int width, int height, std::uint32_t rgba)
{
    if (width <= 0 || height <= 0 || width > maximumDimension || height > maximumDimension)
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (!pixbuf)
        return nullptr;
    gdk_pixbuf_fill(pixbuf, rgba);
    return std::shared_ptr<const Image>(new Image(pixbuf));
}

std::shared_ptr<const Image> Image::imageWithRGBAPixels(int width, int height, std::span<const std::uint8_t> rgba)
{
    if (width <= 0 || height <= 0 || !sizeWithinLimits(width, height)
        || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (!pixbuf)
        return nullptr;
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < height; ++y)
        std::copy_n(rgba.data() + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4,
                    pixels + static_cast<size_t>(y) * stride);
    return std::shared_ptr<const Image>(new Image(pixbuf));
}

cairo_surface_t* Image::cairoSurface() const
{
    std::call_once(m_surfaceMade, [this] {
        GdkPixbuf* source = pixbufOf(pixbuf());
        int w = gdk_pixbuf_get_width(source);
        int h = gdk_pixbuf_get_height(source);
        int channels = gdk_pixbuf_get_n_channels(source);
        int sourceStride = gdk_pixbuf_get_rowstride(source);
        const guint8* pixels = gdk_pixbuf_read_pixels(source);
        // A picture with no transparent pixel (most photos, thumbnails and backgrounds, even when
        // stored with an alpha channel) gets a surface without alpha: drawing it is then a copy
        // rather than a blend of every pixel.
        bool opaque = true;
        for (int y = 0; channels == 4 && opaque && y < h; ++y) {
            const guint8* row = pixels + static_cast<size_t>(y) * sourceStride;
            for (int x = 0; x < w; ++x) {
                if (row[x * 4 + 3] != 255) {
                    opaque = false;
                    break;
                }
            }
        }
        cairo_surface_t* surface = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
        cairo_surface_flush(surface);
        unsigned char* target = cairo_image_surface_get_data(surface);
        int targetStride = cairo_image_surface_get_stride(surface);
        if (target) {
            for (int y = 0; y < h; ++y) {
                const guint8* row = pixels + static_cast<size_t>(y) * sourceStride;
                auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<size_t>(y) * targetStride);
                for (int x = 0; x < w; ++x) {
                    const guint8* p = row + x * channels;
                    std::uint32_t a = channels == 4 ? p[3] : 255;
                    // Cairo wants premultiplied alpha in native-endian 32-bit words.
                    std::uint32_t r = (p[0] * a + 127) / 255;
                    std::uint32_t g = (p[1] * a + 127) / 255;
                    std::uint32_t b = (p[2] * a + 127) / 255;
                    out[x] = (a << 24) | (r << 16) | (g << 8) | b;
                }
            }
        }
        cairo_surface_mark_dirty(surface);
        m_surface = surface;
    });
    return m_surface;
}

bool Image::isOpaque() const
{
    return cairo_image_surface_get_format(cairoSurface()) == CAIRO_FORMAT_RGB24;
}

int Image::width() const
{
    return gdk_pixbuf_get_width(pixbufOf(pixbuf()));
}

int Image::height() const
{
    return gdk_pixbuf_get_height(pixbufOf(pixbuf()));
}

bool Image::hasAlpha() const
{
    return gdk_pixbuf_get_has_alpha(pixbufOf(pixbuf()));
}

std::vector<std::uint8_t> Image::rgbaPixels() const
{
    GdkPixbuf* source = pixbufOf(pixbuf());
    int w = width();
    int h = height();
    int channels = gdk_pixbuf_get_n_channels(source);
    int stride = gdk_pixbuf_get_rowstride(source);
    const guint8* pixels = gdk_pixbuf_read_pixels(source);
    std::vector<std::uint8_t> out(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const guint8* row = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            std::uint8_t* target = &out[(static_cast<size_t>(y) * w + x) * 4];
            target[0] = row[x * channels];
            target[1] = row[x * channels + 1];
            target[2] = row[x * channels + 2];
            target[3] = channels == 4 ? row[x * channels + 3] : 255;
        }
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> Image::pngRepresentation() const
{
    if (m_png)
        return m_png;
    return encode(pixbufOf(pixbuf()), "png", nullptr, nullptr);
}

std::optional<std::vector<std::uint8_t>> Image::jpegRepresentation(double quality) const
{
    int percent = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    std::string value = std::to_string(std::max(percent, 1));
    GdkPixbuf* source = pixbufOf(pixbuf());
    // JPEG has no alpha channel; flatten first.
    if (gdk_pixbuf_get_has_alpha(source)) {
        GdkPixbuf* flat = gdk_pixbuf_composite_color_simple(source, width(), height(), GDK_INTERP_NEAREST, 255, 8, 0xffffffff, 0xffffffff);
        if (!flat)
            return std::nullopt;
        auto bytes = encode(flat, "jpeg", "quality", value.c_str());
        g_object_unref(flat);
        return bytes;
    }
    return encode(source, "jpeg", "quality", value.c_str());
}

std::shared_ptr<const Image> Image::scaledTo(int targetWidth, int targetHeight, Interpolation interpolation) const
{
    if (targetWidth <= 0 || targetHeight <= 0 || targetWidth > maximumDimension || targetHeight > maximumDimension)
        return nullptr;
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbufOf(pixbuf()), targetWidth, targetHeight,
                                                interpolation == Interpolation::Nearest ? GDK_INTERP_NEAREST : GDK_INTERP_BILINEAR);
    if (!scaled)
        return nullptr;
    return std::shared_ptr<const Image>(new Image(scaled));
}

} // namespace kw
