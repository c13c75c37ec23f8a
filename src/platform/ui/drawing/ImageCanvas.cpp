/*
 * Gives drawing code an offscreen ARGB Cairo surface to draw on in points, sized by a pixel scale,
 * then reads it back as straight-alpha pixels, an Image or PNG bytes. The constructor makes the
 * surface, then its Cairo context, then the GraphicsContext over it; the destructor frees the
 * context before the surface. Every read flushes the surface first so pending drawing reaches the
 * pixel data.
 */
#include "platform/ui/drawing/ImageCanvas.h"

#include "platform/ui/drawing/Image.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace kw {

namespace {

// Cairo's premultiplied native-endian ARGB as straight 0xRRGGBBAA.
std::uint32_t unpremultiplied(std::uint32_t argb)
{
    std::uint32_t a = argb >> 24;
    // Opaque: moving alpha from the top byte to the bottom turns ARGB into RGBA with no division.
    if (a == 255)
        return (argb << 8) | 0xff;
    // Rounds to nearest and clamps; for example a=128, c=64 gives (16320+64)/128 = 128. A fully
    // transparent pixel becomes 0.
    auto unpremultiply = [a](std::uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
    return (unpremultiply((argb >> 16) & 0xff) << 24) | (unpremultiply((argb >> 8) & 0xff) << 16)
        | (unpremultiply(argb & 0xff) << 8) | a;
}

} // namespace

ImageCanvas::ImageCanvas(Size size, double scale)
    : m_size(size)
    , m_scale(scale > 0 ? scale : 1)
{
    // The epsilon keeps a product such as 100.0000001 from floating-point error from adding a
    // pixel; 50.5 points at scale 2 still gives 101.
    int w = std::max(1, int(std::ceil(size.width * m_scale - 1e-9)));
    int h = std::max(1, int(std::ceil(size.height * m_scale - 1e-9)));
    // An oversized canvas falls back to 1x1 rather than allocating past the image limits.
    if (w > Image::maximumDimension || h > Image::maximumDimension)
        w = h = 1;
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    m_cairo = cairo_create(m_surface);
    // Scaling here lets all drawing use points; at scale 2 one point covers two pixels.
    cairo_scale(m_cairo, m_scale, m_scale);
    m_context = std::make_unique<GraphicsContext>(m_cairo);
}

ImageCanvas::~ImageCanvas()
{
    cairo_destroy(m_cairo);
    cairo_surface_destroy(m_surface);
}

bool ImageCanvas::isValid() const
{
    return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS && cairo_status(m_cairo) == CAIRO_STATUS_SUCCESS;
}

int ImageCanvas::pixelWidth() const
{
    return cairo_image_surface_get_width(m_surface);
}

int ImageCanvas::pixelHeight() const
{
    return cairo_image_surface_get_height(m_surface);
}

std::uint32_t ImageCanvas::pixelAt(int x, int y) const
{
    // Outside the surface the result is 0, transparent black.
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return 0;
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    return unpremultiplied(*reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride + x * 4));
}

std::shared_ptr<const Image> ImageCanvas::takeImage() const
{
    cairo_surface_flush(m_surface);
    int w = pixelWidth();
    int h = pixelHeight();
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        std::uint8_t* out = &rgba[static_cast<size_t>(y) * w * 4];
        for (int x = 0; x < w; ++x, out += 4) {
            std::uint32_t p = unpremultiplied(row[x]);
            out[0] = std::uint8_t(p >> 24);
            out[1] = std::uint8_t(p >> 16);
            out[2] = std::uint8_t(p >> 8);
            out[3] = std::uint8_t(p);
        }
    }
    // Null when w*h passes Image::maximumPixels, which an 8192x8192 canvas does.
    return Image::imageWithRGBAPixels(w, h, rgba);
}

std::optional<std::vector<std::uint8_t>> ImageCanvas::pngData() const
{
    cairo_surface_flush(m_surface);
    std::vector<std::uint8_t> png;
    auto write = [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    };
    if (cairo_surface_write_to_png_stream(m_surface, write, &png) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return png;
}

std::shared_ptr<const Image> imageFittedToBox(const Image& image, double box)
{
    if (image.width() <= 0 || image.height() <= 0 || box <= 0)
        return nullptr;
    // The larger ratio makes the longer side equal box: 400x200 into 100 gives s=4, so 100x50.
    double s = std::max(image.width() / box, image.height() / box);
    Size size{std::round(image.width() / s), std::round(image.height() / s)};
    ImageCanvas canvas(size);
    canvas.context().drawImage(image, {{0, 0}, size});
    return canvas.takeImage();
}

} // namespace kw
