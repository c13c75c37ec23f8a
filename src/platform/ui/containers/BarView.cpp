/*
 * Keeps the tint, bar style and translucency that navigation bars and toolbars share, and paints
 * their common body. Each setter stores its value, then calls appearanceChanged() so a subclass
 * can re-tint its buttons, then asks for a redraw. barColour() picks the base colour, barShade()
 * applies the translucency, and drawBarBackground() combines them into a two-part gradient.
 */
#include "platform/ui/containers/BarView.h"

#include "platform/ui/drawing/GraphicsContext.h"

namespace kw {

namespace {

// Alpha for every shade of a translucent bar; an opaque bar uses 1.
constexpr double translucentAlpha = 0.8;

} // namespace

BarView::BarView(const Rect& frame)
    : View(frame)
{
}

BarView::~BarView() = default;

void BarView::setTintColour(std::optional<Colour> tint)
{
    m_tint = tint;
    appearanceChanged();
    setNeedsDisplay();
}

void BarView::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    appearanceChanged();
    setNeedsDisplay();
}

void BarView::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    appearanceChanged();
    setNeedsDisplay();
}

Colour BarView::barColour() const
{
    // The black style overrides any tint that has been set.
    if (m_barStyle == BarStyle::Black)
        return Colour::white(0.12);
    return m_tint.value_or(Colour::defaultTint());
}

Colour BarView::barShade(const Colour& colour) const
{
    return colour.withAlpha(m_translucent ? translucentAlpha : 1);
}

void BarView::drawBarBackground(GraphicsContext& context) const
{
    Rect b = bounds();
    Colour base = barColour();
    // The two stops at 0.5 make a hard break at half height: the upper half fades from
    // lighter(0.3) to lighter(0.08), the lower half from the base to darker(0.08).
    context.fillLinearGradient(b, {0, b.minY()}, {0, b.maxY()},
                               {{0, barShade(base.lighter(0.3))},
                                {0.5, barShade(base.lighter(0.08))},
                                {0.5, barShade(base)},
                                {1, barShade(base.darker(0.08))}});
}

} // namespace kw
