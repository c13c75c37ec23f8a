#pragma once

#include "platform/ui/core/Geometry.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct _cairo_surface;

namespace kw {

class Image;

// An offscreen picture to draw into and take as an image: the header bar's scaled image, a
// thumbnail scaled into its box, a screen rendered to PNG. Starts transparent. Drawing with
// images and shapes is safe on any thread (one canvas per thread); text is main-thread only.
class ImageCanvas {
public:
    // size in points; the pixels are size x scale, rounded up.
    explicit ImageCanvas(Size size, double scale = 1);
    ~ImageCanvas();
    ImageCanvas(const ImageCanvas&) = delete;
    ImageCanvas& operator=(const ImageCanvas&) = delete;

    bool isValid() const;
    Size size() const { return m_size; }
    double scale() const { return m_scale; }
    int pixelWidth() const;
    int pixelHeight() const;

    // Draws in points; the context is the canvas's own.
    GraphicsContext& context() { return *m_context; }

    // What was drawn, as an image of pixelWidth() x pixelHeight().
    std::shared_ptr<const Image> takeImage() const;
    std::optional<std::vector<std::uint8_t>> pngData() const;
    // One pixel as 8-bit RGBA (not premultiplied), for tests that look at what was drawn.
    std::uint32_t pixelAt(int x, int y) const;

private:
    Size m_size;
    double m_scale;
    _cairo_surface* m_surface = nullptr;
    struct _cairo* m_cairo = nullptr;
    std::unique_ptr<GraphicsContext> m_context;
};

// Scales an image so that its longer side is `box` points (small images grow, large ones shrink),
// drawn smoothly on a canvas.
std::shared_ptr<const Image> imageFittedToBox(const Image& image, double box);

} // namespace kw
