/*
 * Draws a rounded track across the top of the view and a gradient fill over its left part in
 * proportion to the stored progress. setProgress sanitises and clamps the value, so drawing can
 * assume 0 to 1. The style chooses the track's look and the fill's default colour; a set tint
 * overrides the fill colour only.
 */
#include "platform/ui/controls/ProgressView.h"

#include <algorithm>
#include <cmath>

namespace kw {

ProgressView::ProgressView(ProgressViewStyle style)
    : View(Rect{0, 0, 150, trackHeight})
    , m_style(style)
{
    setOpaque(false);
}

ProgressView::ProgressView(const Rect& frame)
    : View(frame)
{
    setOpaque(false);
}

ProgressView::~ProgressView() = default;

void ProgressView::setStyle(ProgressViewStyle style)
{
    m_style = style;
    setNeedsDisplay();
}

void ProgressView::setProgress(double progress)
{
    // std::clamp leaves NaN unchanged, since every comparison with it is false, so it is mapped to
    // 0 first.
    if (std::isnan(progress))
        progress = 0;
    progress = std::clamp(progress, 0.0, 1.0);
    // Checked after clamping: setting 1.5 and then 2 stores 1 both times and redraws once.
    if (progress == m_progress)
        return;
    m_progress = progress;
    setNeedsDisplay();
}

void ProgressView::setProgressTintColour(std::optional<Colour> colour)
{
    m_progressTint = colour;
    setNeedsDisplay();
}

Size ProgressView::sizeThatFits(Size size) const
{
    // Only the width can vary; the height is always the track's.
    return {size.width > 0 ? size.width : bounds().width(), trackHeight};
}

void ProgressView::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    // A view shorter than the track draws a thinner track filling its height.
    double h = std::min(trackHeight, b.height());
    if (b.width() <= 0 || h <= 0)
        return;
    Rect track{b.x(), b.y(), b.width(), h};
    double radius = h / 2;
    bool bar = m_style == ProgressViewStyle::Bar;

    // The half-point inset keeps the 1-point stroke inside the track rectangle.
    Rect inner = track.insetBy(0.5, 0.5);
    Path trackShape;
    trackShape.addRoundedRect(inner, radius - 0.5);
    if (bar) {
        context.fillPath(trackShape, Colour::black().withAlpha(0.35));
        context.strokePath(trackShape, Colour::white(1, 0.35), 1);
    } else {
        context.fillPathWithLinearGradient(trackShape, {0, inner.minY()}, {0, inner.maxY()},
                                           {{0, Colour::white(0.82)}, {0.4, Colour::white()}, {1, Colour::white()}});
        context.strokePath(trackShape, Colour::white(0.45), 1);
    }

    if (m_progress <= 0)
        return;
    // The fill keeps its round ends however little there is of it.
    double width = std::max(h, std::round(track.width() * m_progress));
    Rect fill{track.x(), track.y(), width, h};
    Colour colour = m_progressTint.value_or(bar ? Colour::white(0.92) : Colour::selection());
    Path fillShape;
    // The fill sits 1 point inside the track, so the radius drops by the same point to stay
    // concentric.
    fillShape.addRoundedRect(fill.insetBy(1, 1), radius - 1);
    context.fillPathWithLinearGradient(fillShape, {0, fill.minY()}, {0, fill.maxY()},
                                       {{0, colour.lighter(0.3)}, {0.5, colour}, {1, colour.darker(0.1)}});
}

} // namespace kw
