#pragma once

#include "platform/ui/core/Geometry.h"
#include "platform/ui/drawing/Colour.h"

#include <memory>
#include <vector>

struct _cairo;

namespace kw {

class Image;

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Where content of `contentSize` goes inside `bounds` under a content mode.
Rect rectForContentMode(ContentMode mode, Size contentSize, const Rect& bounds);

// A path in points, built and then filled or stroked.
class Path {
public:
    Path& moveTo(Point p);
    Path& lineTo(Point p);
    // A circular arc about center from angle start to end (radians, clockwise on screen).
    Path& arc(Point center, double radius, double start, double end);
    Path& curveTo(Point control1, Point control2, Point end);
    Path& close();
    Path& addRect(const Rect& r);
    Path& addRoundedRect(const Rect& r, double radius);
    Path& addEllipse(const Rect& r);

    struct Element {
        enum class Kind { Move, Line, Curve, Arc, Close } kind;
        Point points[3];
        double radius = 0;
        double start = 0;
        double end = 0;
    };
    const std::vector<Element>& elements() const { return m_elements; }

private:
    std::vector<Element> m_elements;
};

// Drawing in points onto a Cairo surface: the window's screen, an offscreen canvas, a PNG. The
// context does not own the Cairo context it draws with.
class GraphicsContext {
public:
    explicit GraphicsContext(_cairo* cairo);

    _cairo* cairo() const { return m_cairo; }

    void save();
    void restore();
    void translate(double dx, double dy);
    void concat(const AffineTransform& transform);
    void clipToRect(const Rect& r);
    void clipToPath(const Path& path);
    // The visible area in the current coordinates (everything when nothing clips).
    Rect clipBounds() const;

    void fillRect(const Rect& r, const Colour& colour);
    void clearRect(const Rect& r);
    void strokeRect(const Rect& r, const Colour& colour, double lineWidth = 1);
    void drawLine(Point from, Point to, const Colour& colour, double lineWidth = 1);
    void fillPath(const Path& path, const Colour& colour);
    void strokePath(const Path& path, const Colour& colour, double lineWidth = 1);
    void fillRoundedRect(const Rect& r, double radius, const Colour& colour);
    void strokeRoundedRect(const Rect& r, double radius, const Colour& colour, double lineWidth = 1);
    void fillEllipse(const Rect& r, const Colour& colour);

    struct GradientStop {
        double offset = 0;
        Colour colour;
    };
    // Fills r with a linear gradient running from `from` to `to`.
    void fillLinearGradient(const Rect& r, Point from, Point to, const std::vector<GradientStop>& stops);
    // Fills the path's inside with a linear gradient.
    void fillPathWithLinearGradient(const Path& path, Point from, Point to, const std::vector<GradientStop>& stops);

    // Draws the image scaled into r (smooth filtering), at the given opacity.
    void drawImage(const Image& image, const Rect& r, double alpha = 1);
    // Draws the image into r as a content mode places it, clipped to r.
    void drawImage(const Image& image, const Rect& r, ContentMode mode, double alpha = 1);
    // Paints the image's shape (its alpha) in one colour: template glyphs such as tab and bar icons.
    void drawImageMask(const Image& image, const Rect& r, const Colour& colour);
    // A tab's glyph as a mask in `box`: at its own size, centred, when it fits, else scaled down
    // keeping its shape, so glyphs of any size line up in tab bars and lists.
    void drawGlyphInBox(const Image& image, const Rect& box, const Colour& colour);

    // Everything drawn until endTransparencyLayer() is composited at once with the opacity: a
    // view with alpha below 1 fades as a whole, not each of its parts.
    void beginTransparencyLayer();
    void endTransparencyLayer(double alpha);

private:
    void appendPath(const Path& path);
    void setColour(const Colour& colour);

    _cairo* m_cairo;
};

} // namespace kw
