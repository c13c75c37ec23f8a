/*
 * Wraps a cairo_t for the toolkit's drawing. Geometry is built as Path element lists and replayed
 * into Cairo only when it is filled, stroked or clipped; fills, strokes, images, masks and
 * gradients each set their own source and path. rectForContentMode() places content of a given
 * size inside bounds, and image drawing uses it for content modes and glyph boxes. Clips and
 * transforms go straight to the Cairo context and last until restored, so callers pair save() and
 * restore() around them, while the image and mask drawers save and restore by themselves.
 */
#include "platform/ui/drawing/GraphicsContext.h"

#include "platform/ui/drawing/Image.h"

#include <cairo.h>
#include <cmath>
#include <numbers>

namespace kw {

// Empty content keeps the bounds. Aspect modes scale both sides by one factor: 100 x 50 content in
// a 200 x 200 box fits at min(2, 4) = 2, giving 200 x 100 at y 50, and fills at 4, giving 400 x
// 200 at x -100. The other modes keep the content's own size and only align it, so it may overflow
// the bounds.
Rect rectForContentMode(ContentMode mode, Size content, const Rect& bounds)
{
    if (content.isEmpty())
        return bounds;
    double w = content.width;
    double h = content.height;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        double sx = bounds.width() / w;
        double sy = bounds.height() / h;
        double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        w *= s;
        h *= s;
        return {bounds.midX() - w / 2, bounds.midY() - h / 2, w, h};
    }
    case ContentMode::Center:
        return {bounds.midX() - w / 2, bounds.midY() - h / 2, w, h};
    case ContentMode::Top:
        return {bounds.midX() - w / 2, bounds.minY(), w, h};
    case ContentMode::Bottom:
        return {bounds.midX() - w / 2, bounds.maxY() - h, w, h};
    case ContentMode::Left:
        return {bounds.minX(), bounds.midY() - h / 2, w, h};
    case ContentMode::Right:
        return {bounds.maxX() - w, bounds.midY() - h / 2, w, h};
    case ContentMode::TopLeft:
        return {bounds.minX(), bounds.minY(), w, h};
    case ContentMode::TopRight:
        return {bounds.maxX() - w, bounds.minY(), w, h};
    case ContentMode::BottomLeft:
        return {bounds.minX(), bounds.maxY() - h, w, h};
    case ContentMode::BottomRight:
        return {bounds.maxX() - w, bounds.maxY() - h, w, h};
    }
    // Reached only for a value outside the listed modes.
    return bounds;
}

// Each builder appends one element and returns the path, so calls chain; nothing reaches Cairo
// until appendPath() replays the elements.
Path& Path::moveTo(Point p)
{
    m_elements.push_back({Element::Kind::Move, {p}});
    return *this;
}

Path& Path::lineTo(Point p)
{
    m_elements.push_back({Element::Kind::Line, {p}});
    return *this;
}

// Angles are in radians. An end below the start is drawn in the other direction by appendPath().
Path& Path::arc(Point center, double radius, double start, double end)
{
    m_elements.push_back({Element::Kind::Arc, {center}, radius, start, end});
    return *this;
}

Path& Path::curveTo(Point control1, Point control2, Point end)
{
    m_elements.push_back({Element::Kind::Curve, {control1, control2, end}});
    return *this;
}

Path& Path::close()
{
    m_elements.push_back({Element::Kind::Close, {}});
    return *this;
}

Path& Path::addRect(const Rect& r)
{
    return moveTo({r.minX(), r.minY()}).lineTo({r.maxX(), r.minY()}).lineTo({r.maxX(), r.maxY()}).lineTo({r.minX(), r.maxY()}).close();
}

Path& Path::addRoundedRect(const Rect& r, double radius)
{
    // The radius is clamped to half the shorter side and to at least zero: radius 30 on a 40 x 100
    // rect becomes 20, making the short ends half circles. A zero radius gives a plain rectangle.
    radius = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
    if (radius == 0)
        return addRect(r);
    constexpr double quarter = std::numbers::pi / 2;
    // Starts just past the top-left corner and runs through the top-right, bottom-right,
    // bottom-left and top-left corners; cairo_arc draws a straight line from the current point to
    // each arc's start, and those lines are the straight edges.
    moveTo({r.minX() + radius, r.minY()});
    arc({r.maxX() - radius, r.minY() + radius}, radius, -quarter, 0);
    arc({r.maxX() - radius, r.maxY() - radius}, radius, 0, quarter);
    arc({r.minX() + radius, r.maxY() - radius}, radius, quarter, 2 * quarter);
    arc({r.minX() + radius, r.minY() + radius}, radius, 2 * quarter, 3 * quarter);
    return close();
}

Path& Path::addEllipse(const Rect& r)
{
    // A circle arc scaled by the curve points of four quarter ellipses.
    constexpr double k = 0.5522847498;
    double rx = r.width() / 2;
    double ry = r.height() / 2;
    Point c = r.center();
    // Four cubic segments, starting at the rightmost point and passing through the bottom, left
    // and top points before closing.
    moveTo({c.x + rx, c.y});
    curveTo({c.x + rx, c.y + k * ry}, {c.x + k * rx, c.y + ry}, {c.x, c.y + ry});
    curveTo({c.x - k * rx, c.y + ry}, {c.x - rx, c.y + k * ry}, {c.x - rx, c.y});
    curveTo({c.x - rx, c.y - k * ry}, {c.x - k * rx, c.y - ry}, {c.x, c.y - ry});
    curveTo({c.x + k * rx, c.y - ry}, {c.x + rx, c.y - k * ry}, {c.x + rx, c.y});
    return close();
}

GraphicsContext::GraphicsContext(cairo_t* cairo)
    : m_cairo(cairo)
{
}

void GraphicsContext::save()
{
    cairo_save(m_cairo);
}

void GraphicsContext::restore()
{
    cairo_restore(m_cairo);
}

void GraphicsContext::translate(double dx, double dy)
{
    cairo_translate(m_cairo, dx, dy);
}

void GraphicsContext::concat(const AffineTransform& t)
{
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(m_cairo, &matrix);
}

void GraphicsContext::clipToRect(const Rect& r)
{
    cairo_rectangle(m_cairo, r.x(), r.y(), r.width(), r.height());
    cairo_clip(m_cairo);
}

void GraphicsContext::clipToPath(const Path& path)
{
    appendPath(path);
    cairo_clip(m_cairo);
}

// Cairo reports the clip's extents in user space as two corners; they are turned into an origin
// and a size.
Rect GraphicsContext::clipBounds() const
{
    double x0, y0, x1, y1;
    cairo_clip_extents(m_cairo, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

void GraphicsContext::setColour(const Colour& c)
{
    cairo_set_source_rgba(m_cairo, c.r, c.g, c.b, c.a);
}

void GraphicsContext::appendPath(const Path& path)
{
    // A new path first, so whatever path was left in the context is dropped and never drawn with
    // this one.
    cairo_new_path(m_cairo);
    for (const auto& e : path.elements()) {
        switch (e.kind) {
        case Path::Element::Kind::Move:
            cairo_move_to(m_cairo, e.points[0].x, e.points[0].y);
            break;
        case Path::Element::Kind::Line:
            cairo_line_to(m_cairo, e.points[0].x, e.points[0].y);
            break;
        case Path::Element::Kind::Curve:
            cairo_curve_to(m_cairo, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            break;
        case Path::Element::Kind::Arc:
            // Increasing angles use cairo_arc and decreasing ones cairo_arc_negative, so the sweep
            // follows the direction the stored angles run.
            if (e.end >= e.start)
                cairo_arc(m_cairo, e.points[0].x, e.points[0].y, e.radius, e.start, e.end);
            else
                cairo_arc_negative(m_cairo, e.points[0].x, e.points[0].y, e.radius, e.start, e.end);
            break;
        case Path::Element::Kind::Close:
            cairo_close_path(m_cairo);
            break;
        }
    }
}

void GraphicsContext::fillRect(const Rect& r, const Colour& colour)
{
    // A fully transparent fill draws nothing and leaves the source as it was; any other fill
    // leaves its colour set as the source.
    if (colour.isClear())
        return;
    setColour(colour);
    cairo_rectangle(m_cairo, r.x(), r.y(), r.width(), r.height());
    cairo_fill(m_cairo);
}

void GraphicsContext::clearRect(const Rect& r)
{
    // The CLEAR operator erases to transparent whatever the source is; saving and restoring puts
    // the previous operator back.
    cairo_save(m_cairo);
    cairo_set_operator(m_cairo, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(m_cairo, r.x(), r.y(), r.width(), r.height());
    cairo_fill(m_cairo);
    cairo_restore(m_cairo);
}

void GraphicsContext::strokeRect(const Rect& r, const Colour& colour, double lineWidth)
{
    setColour(colour);
    cairo_set_line_width(m_cairo, lineWidth);
    // Half a line in, so the stroke stays inside r and sits on whole pixels.
    double inset = lineWidth / 2;
    // A 2-point line on a 10-point-wide rect outlines a path 8 points wide, so the stroke covers
    // exactly 0 to 10.
    cairo_rectangle(m_cairo, r.x() + inset, r.y() + inset, r.width() - lineWidth, r.height() - lineWidth);
    cairo_stroke(m_cairo);
}

void GraphicsContext::drawLine(Point from, Point to, const Colour& colour, double lineWidth)
{
    setColour(colour);
    cairo_set_line_width(m_cairo, lineWidth);
    cairo_move_to(m_cairo, from.x, from.y);
    cairo_line_to(m_cairo, to.x, to.y);
    cairo_stroke(m_cairo);
}

void GraphicsContext::fillPath(const Path& path, const Colour& colour)
{
    setColour(colour);
    appendPath(path);
    cairo_fill(m_cairo);
}

void GraphicsContext::strokePath(const Path& path, const Colour& colour, double lineWidth)
{
    setColour(colour);
    cairo_set_line_width(m_cairo, lineWidth);
    appendPath(path);
    cairo_stroke(m_cairo);
}

void GraphicsContext::fillRoundedRect(const Rect& r, double radius, const Colour& colour)
{
    fillPath(Path().addRoundedRect(r, radius), colour);
}

void GraphicsContext::strokeRoundedRect(const Rect& r, double radius, const Colour& colour, double lineWidth)
{
    // Inset by half the line width for the same reason as strokeRect, so the stroke stays inside
    // r.
    strokePath(Path().addRoundedRect(r.insetBy(lineWidth / 2, lineWidth / 2), radius), colour, lineWidth);
}

void GraphicsContext::fillEllipse(const Rect& r, const Colour& colour)
{
    fillPath(Path().addEllipse(r), colour);
}

namespace {

// The caller owns the returned pattern and destroys it. Stops are added in the given order, their
// offsets running from 0 at `from` to 1 at `to`.
cairo_pattern_t* linearGradient(Point from, Point to, const std::vector<GraphicsContext::GradientStop>& stops)
{
    cairo_pattern_t* pattern = cairo_pattern_create_linear(from.x, from.y, to.x, to.y);
    for (const auto& stop : stops)
        cairo_pattern_add_color_stop_rgba(pattern, stop.offset, stop.colour.r, stop.colour.g, stop.colour.b,
                                          stop.colour.a);
    return pattern;
}

} // namespace

void GraphicsContext::fillLinearGradient(const Rect& r, Point from, Point to, const std::vector<GradientStop>& stops)
{
    fillPathWithLinearGradient(Path().addRect(r), from, to, stops);
}

void GraphicsContext::fillPathWithLinearGradient(const Path& path, Point from, Point to, const std::vector<GradientStop>& stops)
{
    cairo_pattern_t* pattern = linearGradient(from, to, stops);
    // The gradient replaces any colour as the source; the next setColour() replaces it in turn.
    cairo_set_source(m_cairo, pattern);
    appendPath(path);
    cairo_fill(m_cairo);
    cairo_pattern_destroy(pattern);
}

void GraphicsContext::drawImage(const Image& image, const Rect& r, double alpha)
{
    if (r.isEmpty() || alpha <= 0)
        return;
    cairo_surface_t* surface = image.cairoSurface();
    // sx and sy map image pixels onto the points of r.
    double sx = r.width() / image.width();
    double sy = r.height() / image.height();
    // Drawn at twice its pixel size on the device (its own size in points on a 2x canvas): copy
    // the kept doubled pixels rather than resample every time.
    cairo_matrix_t ctm;
    cairo_get_matrix(m_cairo, &ctm);
    double deviceX = 1, deviceY = 1;
    // The device scale is read from the group target, so inside a transparency layer it comes from
    // the surface actually being drawn into.
    cairo_surface_get_device_scale(cairo_get_group_target(m_cairo), &deviceX, &deviceY);
    auto isTwo = [](double factor) { return std::abs(factor - 2) < 1e-9; };
    // The doubled surface is taken only with no rotation or skew and a total scale of exactly 2
    // from image pixel to device pixel on both axes. A 20-pixel image in a 20-point rect on a 2x
    // device gives 1 x 1 x 2 = 2, so the doubled surface is drawn at scale 0.5, which again covers
    // 20 points. With no doubled surface the plain one is used.
    if (ctm.xy == 0 && ctm.yx == 0 && isTwo(ctm.xx * sx * deviceX) && isTwo(ctm.yy * sy * deviceY)) {
        if (cairo_surface_t* doubled = image.cairoSurfaceDoubled()) {
            surface = doubled;
            sx /= 2;
            sy /= 2;
        }
    }
    // Clipping to r and then translating and scaling puts the surface's origin at r's top-left and
    // stretches it to r's size.
    cairo_save(m_cairo);
    cairo_rectangle(m_cairo, r.x(), r.y(), r.width(), r.height());
    cairo_clip(m_cairo);
    cairo_translate(m_cairo, r.x(), r.y());
    cairo_scale(m_cairo, sx, sy);
    cairo_set_source_surface(m_cairo, surface, 0, 0);
    // Pad, so scaled edges do not fade into transparency.
    cairo_pattern_set_extend(cairo_get_source(m_cairo), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(m_cairo), CAIRO_FILTER_GOOD);
    if (alpha >= 1)
        cairo_paint(m_cairo);
    else
        cairo_paint_with_alpha(m_cairo, alpha);
    cairo_restore(m_cairo);
}

void GraphicsContext::drawImage(const Image& image, const Rect& r, ContentMode mode, double alpha)
{
    // When the content mode leaves the rect as it is, no extra clip is needed. Otherwise the image
    // is drawn at its target and clipped to r, so aspect fill and the alignment modes are cut at
    // r's edges.
    Rect target = rectForContentMode(mode, {double(image.width()), double(image.height())}, r);
    if (target == r) {
        drawImage(image, r, alpha);
        return;
    }
    cairo_save(m_cairo);
    clipToRect(r);
    drawImage(image, target, alpha);
    cairo_restore(m_cairo);
}

void GraphicsContext::drawGlyphInBox(const Image& image, const Rect& box, const Colour& colour)
{
    Size size{double(image.width()), double(image.height())};
    // A glyph that fits is drawn at its own size, centred; a larger one shrinks to fit with its
    // aspect ratio kept. Either way it is drawn as a mask tinted with colour.
    bool fits = size.width <= box.width() && size.height <= box.height();
    drawImageMask(image, rectForContentMode(fits ? ContentMode::Center : ContentMode::ScaleAspectFit, size, box), colour);
}

// The image's alpha channel masks the colour, scaled so its pixels cover r; an empty r draws
// nothing.
void GraphicsContext::drawImageMask(const Image& image, const Rect& r, const Colour& colour)
{
    if (r.isEmpty())
        return;
    cairo_save(m_cairo);
    setColour(colour);
    cairo_translate(m_cairo, r.x(), r.y());
    cairo_scale(m_cairo, r.width() / image.width(), r.height() / image.height());
    cairo_mask_surface(m_cairo, image.cairoSurface(), 0, 0);
    cairo_restore(m_cairo);
}

// Must be paired with endTransparencyLayer(): everything drawn in between goes into a group, which
// is then composited once at one alpha, so overlapping parts do not show through each other.
void GraphicsContext::beginTransparencyLayer()
{
    cairo_push_group(m_cairo);
}

void GraphicsContext::endTransparencyLayer(double alpha)
{
    // The group becomes the source, replacing any colour set before the layer began.
    cairo_pop_group_to_source(m_cairo);
    cairo_paint_with_alpha(m_cairo, alpha);
}

} // namespace kw
