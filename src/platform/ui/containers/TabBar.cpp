/*
 * Draws a row of evenly shared slots, one for each item, and turns touches and keys into taps by
 * slot index. The selected, "More", pressed, highlighted and keyboard slots are kept as indices,
 * with -1 meaning none; each setter stores its index and repaints. Touches follow the pressed slot
 * and call the tap handler when the finger lifts over an enabled item, while Left and Right move
 * the keyboard slot and activation calls the same handler. The items are raw pointers owned
 * elsewhere.
 */
#include "platform/ui/containers/TabBar.h"

#include "platform/ui/containers/ViewController.h"
#include "platform/ui/core/Event.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

// Side of the square box each item's glyph is drawn in, 3 points below the top edge.
constexpr double glyphSize = 30;

Colour unselectedColour()
{
    return Colour::white(0.6);
}

Colour selectedColour()
{
    return Colour::selection().lighter(0.35);
}

void drawMoreDots(GraphicsContext& context, Point centre, const Colour& colour)
{
    // Three 6-point dots with centres 9 points apart: offsets -9, 0 and 9 from the centre.
    for (int i = -1; i <= 1; ++i)
        context.fillEllipse({centre.x + i * 9 - 3, centre.y - 3, 6, 6}, colour);
}

void drawBadge(GraphicsContext& context, const std::string& text, Point topRight)
{
    TextStyle style;
    style.font = Font::boldSystemFont(12);
    style.numberOfLines = 1;
    TextLayout layout(text, style, 0);
    double h = 18;
    // An 18-point pill at least as wide as it is tall. Example: text 8 wide gives w 18, and text
    // 20 wide gives 30, with the right edge at topRight.x.
    double w = std::max(h, layout.size().width + 10);
    Rect badge{topRight.x - w, topRight.y, w, h};
    // A larger white pill behind the red one leaves a 1.5-point outline.
    context.fillRoundedRect(badge.insetBy(-1.5, -1.5), h / 2 + 1.5, Colour::white());
    context.fillRoundedRect(badge, h / 2, Colour::rgb255(210, 30, 30));
    layout.draw(context, {badge.midX() - layout.size().width / 2, badge.midY() - layout.size().height / 2},
                Colour::white());
}

} // namespace

TabBar::TabBar()
    : TabBar(Rect{0, 0, 320, height})
{
}

TabBar::TabBar(const Rect& frame)
    : View(frame)
{
    // Widens with its superview and keeps to the bottom edge.
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
}

TabBar::~TabBar() = default;

void TabBar::setItems(std::vector<TabBarItem*> items)
{
    m_items = std::move(items);
    // A selection past the new items drops to -1.
    if (m_selected >= int(m_items.size()))
        m_selected = -1;
    setNeedsDisplay();
}

void TabBar::setSelectedIndex(int index)
{
    m_selected = index;
    setNeedsDisplay();
}

void TabBar::setMoreIndex(int index)
{
    m_more = index;
    setNeedsDisplay();
}

void TabBar::setHighlightedIndex(int index)
{
    m_highlighted = index;
    setNeedsDisplay();
}

void TabBar::setPressedIndex(int index)
{
    // Skipped when the slot is unchanged, since every finger move calls this.
    if (index == m_pressed)
        return;
    m_pressed = index;
    setNeedsDisplay();
}

Rect TabBar::slotRect(int slot) const
{
    if (m_items.empty() || slot < 0 || slot >= int(m_items.size()))
        return {};
    // Slots share the width evenly, with a few points of margin at either end.
    double margin = 2;
    // Example: bounds width 320 with 5 items gives (320 - 4) / 5 = 63.2 per slot, so slot 2 starts
    // at x 128.4.
    double width = (bounds().width() - 2 * margin) / double(m_items.size());
    return {margin + slot * width, 0, width, bounds().height()};
}

int TabBar::slotAt(Point point) const
{
    for (int i = 0; i < int(m_items.size()); ++i) {
        if (slotRect(i).contains(point))
            return i;
    }
    // Points in the 2-point side margins, or outside the bar, hit no slot.
    return -1;
}

void TabBar::touchesBegan(const TouchList& touches, const Event&)
{
    setPressedIndex(slotAt(touches.front()->locationInView(this)));
}

void TabBar::touchesMoved(const TouchList& touches, const Event&)
{
    setPressedIndex(slotAt(touches.front()->locationInView(this)));
}

void TabBar::touchesEnded(const TouchList& touches, const Event&)
{
    int slot = slotAt(touches.front()->locationInView(this));
    // The press is cleared first; the tap goes to the slot under the lift, which need not be the
    // one first touched.
    setPressedIndex(-1);
    if (slot < 0 || !m_items[slot]->isEnabled())
        return;
    if (m_tapHandler)
        m_tapHandler(slot);
}

void TabBar::touchesCancelled(const TouchList&, const Event&)
{
    setPressedIndex(-1);
}

void TabBar::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    // Two stops at 0.5 give a hard step halfway down the bar.
    context.fillLinearGradient(b, {0, b.minY()}, {0, b.maxY()},
                               {{0, Colour::white(0.24)}, {0.5, Colour::white(0.13)}, {0.5, Colour::white(0.06)},
                                {1, Colour::white(0.02)}});
    // The half-point offset puts the top line on a whole pixel row.
    context.drawLine({b.minX(), b.minY() + 0.5}, {b.maxX(), b.minY() + 0.5}, Colour::white(0.35));

    for (int i = 0; i < int(m_items.size()); ++i) {
        const TabBarItem& item = *m_items[i];
        Rect slot = slotRect(i);
        bool selected = i == m_selected;
        Rect lit = slot.insetBy(2, 2);
        if (selected)
            context.fillRoundedRect(lit, 4, Colour::white(1, 0.14));
        // A pressed slot gets its fill only when it is not already selected.
        if (i == m_pressed && !selected)
            context.fillRoundedRect(lit, 4, Colour::white(1, 0.08));
        if (i == m_highlighted)
            context.strokeRoundedRect(lit.insetBy(0.5, 0.5), 4, selectedColour(), 2);
        Colour colour = selected ? selectedColour() : unselectedColour();
        if (!item.isEnabled())
            colour = colour.withAlpha(0.4);

        // Rounded so the glyph lands on whole points.
        Rect glyph{std::round(slot.midX() - glyphSize / 2), 3, glyphSize, glyphSize};
        if (item.image()) {
            context.drawGlyphInBox(*item.image(), glyph, colour);
        } else if (i == m_more) {
            drawMoreDots(context, glyph.center(), colour);
        }

        TextStyle style;
        style.font = Font::boldSystemFont(10);
        style.numberOfLines = 1;
        style.lineBreakMode = LineBreakMode::TailTruncation;
        style.alignment = TextAlignment::Center;
        TextLayout title(item.title().value_or(""), style, slot.width() - 4);
        // The title sits 2 points above the bottom; a selected slot's title is white whatever its
        // glyph colour.
        title.draw(context, {slot.minX() + 2, b.maxY() - title.size().height - 2}, selected ? Colour::white() : colour);

        if (item.badgeValue() && !item.badgeValue()->empty())
            drawBadge(context, *item.badgeValue(), {slot.maxX() - 4, 1});
    }
}

Rect TabBar::focusRingRect() const
{
    if (m_keySlot >= 0 && m_keySlot < int(m_items.size()))
        return slotRect(m_keySlot);
    return bounds();
}

void TabBar::didBecomeFocused(bool)
{
    // The ring starts on the slot that stands out as a drop target, else on the selected one.
    auto valid = [this](int slot) { return slot >= 0 && slot < int(m_items.size()); };
    // With neither a valid highlighted nor a valid selected slot, the ring starts on slot 0.
    m_keySlot = valid(m_highlighted) ? m_highlighted : valid(m_selected) ? m_selected : 0;
}

bool TabBar::keyDown(const KeyEvent& event)
{
    if (m_items.empty())
        return false;
    // Clamped because the items may have changed since the focus came, and -1 becomes 0.
    m_keySlot = std::clamp(m_keySlot, 0, int(m_items.size()) - 1);
    if (event.is("Left") || event.is("Right")) {
        // The ring stops at either end instead of wrapping.
        int next = std::clamp(m_keySlot + (event.is("Left") ? -1 : 1), 0, int(m_items.size()) - 1);
        if (next != m_keySlot) {
            setNeedsDisplayInRect(slotRect(m_keySlot));
            m_keySlot = next;
            setNeedsDisplayInRect(slotRect(m_keySlot));
        }
        return true;
    }
    if (event.isActivation()) {
        if (m_tapHandler) {
            // The handler is copied and the bar held so the call runs to its end even if the
            // handler replaces m_tapHandler or drops the bar's last owner.
            auto keepAlive = weak_from_this().lock();
            auto handler = m_tapHandler;
            handler(m_keySlot);
        }
        return true;
    }
    return false;
}

} // namespace kw
