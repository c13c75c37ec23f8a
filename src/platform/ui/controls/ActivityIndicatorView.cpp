/*
 * Draws and animates a spinner: a timer advances the bright spoke one step at a time and asks for
 * a redraw, and drawRect paints twelve spokes that fade behind that step. The timer runs only
 * while the spinner is animating and sits in a window. startAnimating, didMoveToWindow and each
 * tick all go through scheduleStep, which starts or cancels it, while stopAnimating cancels it
 * directly.
 */
#include "platform/ui/controls/ActivityIndicatorView.h"

#include <numbers>

namespace kw {

namespace {

// 37 points square for WhiteLarge, 20 for White and Gray.
double sideFor(ActivityIndicatorViewStyle style)
{
    return style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
}

} // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect{0, 0, sideFor(style), sideFor(style)})
    , m_style(style)
{
    setOpaque(false);
    setUserInteractionEnabled(false);
    // A new spinner starts hidden, and startAnimating shows it.
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() = default;

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle style)
{
    m_style = style;
    // The centre is saved before the bounds change and put back after, so the spinner grows or
    // shrinks about its middle.
    Point centre = center();
    double side = sideFor(style);
    setBounds({0, 0, side, side});
    setCenter(centre);
    setNeedsDisplay();
}

void ActivityIndicatorView::setColour(std::optional<Colour> colour)
{
    m_colour = colour;
    setNeedsDisplay();
}

void ActivityIndicatorView::startAnimating()
{
    if (m_animating)
        return;
    m_animating = true;
    setHidden(false);
    scheduleStep();
}

void ActivityIndicatorView::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    m_timer.cancel();
    if (m_hidesWhenStopped)
        setHidden(true);
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // While stopped, the setting shows or hides it at once; while animating it only matters at the
    // next stop.
    if (!m_animating)
        setHidden(hides);
}

void ActivityIndicatorView::didMoveToWindow()
{
    // Off screen nobody sees it turn: no timer until it is back.
    if (window())
        scheduleStep();
    else
        m_timer.cancel();
}

void ActivityIndicatorView::scheduleStep()
{
    // Each tick calls back here, so stopping or leaving the window ends the chain at the next
    // tick.
    if (!m_animating || !window()) {
        m_timer.cancel();
        return;
    }
    if (m_timer.isActive())
        return;
    m_timer.start(stepInterval, [this] {
        // Wraps round, so step 11 goes back to 0.
        m_step = (m_step + 1) % spokeCount;
        setNeedsDisplay();
        scheduleStep();
    });
}

Size ActivityIndicatorView::sizeThatFits(Size) const
{
    double side = sideFor(m_style);
    return {side, side};
}

void ActivityIndicatorView::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    double side = std::min(b.width(), b.height());
    if (side <= 0)
        return;
    Colour colour = m_colour.value_or(m_style == ActivityIndicatorViewStyle::Gray ? Colour::white(0.45) : Colour::white());
    double outer = side / 2;
    double inner = outer * 0.45;
    // At least 2 points thick: a 20-point spinner gives 20/11 ≈ 1.8, so 2; a 37-point one gives
    // about 3.4.
    double thickness = std::max(2.0, side / 11);
    for (int i = 0; i < spokeCount; ++i) {
        // The spoke at the current step is brightest; those behind it fade.
        int behind = (m_step - i + spokeCount) % spokeCount;
        // Brightness runs from 1 down to 0.25. With step 3, spoke 3 is 0 behind and gets alpha 1,
        // while spoke 4 is 11 behind and gets 1 − 11 × 0.75/11 = 0.25.
        double alpha = 1 - behind * (0.75 / (spokeCount - 1));
        context.save();
        context.translate(b.midX(), b.midY());
        context.concat(AffineTransform::rotation(2 * std::numbers::pi * i / spokeCount));
        // Before rotation the spoke runs from −outer to −inner above the centre, so spoke 0 points
        // straight up.
        context.fillRoundedRect({-thickness / 2, -outer, thickness, outer - inner}, thickness / 2, colour.withAlpha(colour.a * alpha));
        context.restore();
    }
}

} // namespace kw
