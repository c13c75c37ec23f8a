/*
 * Lays out and draws a bar of buttons. setItems drops null items, keeps each distinct item view
 * once, makes the bar's subviews match that set and lays them out at once. layoutSubviews runs two
 * passes over m_items: the first adds up fixed widths and gaps, the second places each view,
 * handing every flexible space an equal share of the width left over.
 */
#include "platform/ui/containers/Toolbar.h"

#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/core/Animation.h"

#include <algorithm>
#include <cmath>

namespace kw {

Toolbar::Toolbar()
    : Toolbar(Rect{0, 0, 320, height})
{
}

Toolbar::Toolbar(const Rect& frame)
    : BarView(frame)
{
    setOpaque(false);
}

Toolbar::~Toolbar() = default;

void Toolbar::appearanceChanged()
{
    for (const auto& item : m_items)
        item->setTintColour(barColour());
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated)
{
    // Null entries go before anything calls through an item, so every stored item can be used
    // directly.
    std::erase(items, nullptr);
    std::vector<std::shared_ptr<View>> views;
    for (const auto& item : items) {
        // An item listed twice (one fixed space between several buttons) gives its view only once;
        // items with no view add nothing here.
        if (auto view = item->view(); view && std::find(views.begin(), views.end(), view) == views.end())
            views.push_back(view);
    }
    // A dropped view is removed only while this bar still holds it, so a view already moved into
    // another bar stays there.
    for (const auto& old : m_itemViews) {
        if (std::find(views.begin(), views.end(), old) == views.end() && old->superview() == this)
            old->removeFromSuperview();
    }
    std::vector<std::shared_ptr<View>> added;
    for (const auto& view : views) {
        // Views already in the bar stay where they are and do not fade; only newly added ones are
        // gathered for the fade-in.
        if (view->superview() != this) {
            addSubview(view);
            added.push_back(view);
        }
    }
    m_items = std::move(items);
    m_itemViews = std::move(views);
    appearanceChanged();
    setNeedsLayout();
    // Layout runs before alpha goes to zero, so new buttons fade in at their final places rather
    // than sliding from an old frame.
    layoutIfNeeded();
    if (animated && !added.empty()) {
        for (const auto& view : added)
            view->setAlpha(0);
        Animation::animate({.name = "toolbarItems", .duration = 0.2}, [added] {
            for (const auto& view : added)
                view->setAlpha(1);
        });
    }
}

Size Toolbar::sizeThatFits(Size size) const
{
    return {size.width > 0 ? size.width : bounds().width(), height};
}

void Toolbar::layoutSubviews()
{
    double w = bounds().width();
    double h = bounds().height();
    // What the buttons and fixed spaces take, so the flexible spaces can share the rest.
    std::vector<double> widths;
    double used = 0;
    int flexible = 0;
    const BarButtonItem* previous = nullptr;
    for (const auto& item : m_items) {
        double width = item->systemItem() == BarButtonSystemItem::FlexibleSpace ? 0 : item->preferredWidth();
        if (item->systemItem() == BarButtonSystemItem::FlexibleSpace)
            ++flexible;
        // A gap goes only between two buttons side by side; next to any space there is none.
        if (previous && !previous->isSpace() && !item->isSpace())
            used += itemGap;
        widths.push_back(width);
        used += width;
        previous = item.get();
    }
    // With a 320-point bar, two 40-point buttons and one flexible space between them, used is 80
    // (no gaps beside the space), so share is 320 − 12 − 80 = 228. When the items overflow, the
    // share clamps to zero instead of going negative.
    double share = flexible ? std::max(0.0, w - 2 * edgeMargin - used) / flexible : 0;

    double x = edgeMargin;
    previous = nullptr;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const auto& item = m_items[i];
        if (previous && !previous->isSpace() && !item->isSpace())
            x += itemGap;
        previous = item.get();
        if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
            x += share;
            continue;
        }
        if (auto view = item->view()) {
            // A view with no height of its own gets 30 points, capped at the bar's height, and is
            // centred vertically; only the origin is rounded.
            double viewHeight = std::min(view->bounds().height() > 0 ? view->bounds().height() : 30.0, h);
            view->setFrame({std::round(x), std::round((h - viewHeight) / 2), widths[i], viewHeight});
        }
        // Fixed spaces have no view but still move x along by their width.
        x += widths[i];
    }
}

void Toolbar::drawRect(GraphicsContext& context, const Rect&)
{
    drawBarBackground(context);
    Rect b = bounds();
    // A dark line where the bar meets the content above it.
    context.drawLine({b.minX(), b.minY() + 0.5}, {b.maxX(), b.minY() + 0.5}, barShade(barColour().darker(0.5)));
}

} // namespace kw
