#include "platform/ui/alerts/AlertButton.h"

#include "platform/ui/core/Event.h"
#include "platform/ui/drawing/TextLayout.h"

#include <cmath>

namespace kw {

namespace {

// How far a finger may slide off a button and still press it on lifting.
constexpr double slop = 20;

} // namespace

AlertButton::AlertButton(std::string title, AlertButtonStyle style, std::function<void()> action)
    : m_title(std::move(title))
    , m_style(style)
{
    setOpaque(false);
    if (action) {
        // The action usually takes the box, and this button with it, off the screen; the
        // control keeps itself alive while its actions run.
        addTarget(ControlEventTouchUpInside, [action = std::move(action)](Control&) { action(); });
    }
}

AlertButton::~AlertButton() = default;

bool AlertButton::isTouchInside(const Touch& touch) const
{
    return bounds().insetBy(-slop, -slop).contains(touch.locationInView(this));
}

void AlertButton::drawRect(GraphicsContext& context, const Rect&)
{
    Colour fill = Colour::defaultTint();
    Colour titleColour = Colour::white();
    bool bold = false;
    switch (m_style) {
    case AlertButtonStyle::Default:
        break;
    case AlertButtonStyle::Plain:
        fill = Colour::white();
        titleColour = Colour::darkText();
        break;
    case AlertButtonStyle::Cancel:
        fill = Colour::defaultTint().darker(0.4);
        bold = true;
        break;
    case AlertButtonStyle::Destructive:
        fill = Colour::rgb255(204, 40, 40);
        bold = true;
        break;
    }
    if (isHighlighted()) {
        fill = m_style == AlertButtonStyle::Destructive ? fill.darker(0.3) : Colour::selection();
        titleColour = Colour::white();
    }
    Rect box = bounds().insetBy(0.5, 0.5);
    context.fillRoundedRect(box, 8, fill);
    if (m_style == AlertButtonStyle::Plain && !isHighlighted())
        context.strokeRoundedRect(box, 8, Colour::white(0.72));

    Font font = bold ? Font::boldSystemFont(17) : Font::systemFont(17);
    double width = bounds().width() - 16;
    TextLayout layout(m_title, TextStyle{font, LineBreakMode::TailTruncation, 1, TextAlignment::Center}, width);
    double y = std::floor((bounds().height() - layout.size().height) / 2);
    layout.draw(context, {8, y}, titleColour);
}

} // namespace kw
