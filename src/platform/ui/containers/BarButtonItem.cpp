/*
 * Builds bar button items and the control a bar shows for each one. The factory functions fill in
 * an item's system item, title, image or custom view. view() makes one BarItemView on its first
 * call and keeps it. Every setter goes through changed(), which pushes enabled state, alpha, size
 * and a redraw onto that view and asks its superview for layout. The view holds its item weakly
 * and draws a system glyph, an image or a title, in that order of preference, over an optional
 * gradient box; preferredWidth measures in the same order.
 */
#include "platform/ui/containers/BarButtonItem.h"

#include "platform/ui/controls/Control.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextLayout.h"

#include <cmath>
#include <numbers>

namespace kw {

namespace {

// changed() and sizeThatFits give every item view this height, whatever it shows.
constexpr double itemHeight = 30;
constexpr double glyphSize = 20;
constexpr double boxPadding = 10;
// Plain titles have no box around them and take 6 points a side, where boxed ones take boxPadding.
constexpr double plainTitlePadding = 6;

// Only the word items have titles. Glyph items and spaces get nullopt, which leaves their style as
// withSystemItem found it and makes the view draw the glyph.
std::optional<std::string> systemItemTitle(BarButtonSystemItem item)
{
    switch (item) {
    case BarButtonSystemItem::Done:
        return "Done";
    case BarButtonSystemItem::Cancel:
        return "Cancel";
    case BarButtonSystemItem::Edit:
        return "Edit";
    case BarButtonSystemItem::Save:
        return "Save";
    default:
        return std::nullopt;
    }
}

// Plain titles use 13 points and boxed styles 12. preferredWidth and the view both call this, so
// measured and drawn text agree.
Font titleFont(BarButtonItemStyle style)
{
    return style == BarButtonItemStyle::Plain ? Font::boldSystemFont(13) : Font::boldSystemFont(12);
}

// The system items' glyphs, white line art in a 20-point square at `o`.
void drawGlyph(GraphicsContext& context, BarButtonSystemItem item, Point o, const Colour& ink)
{
    // Turns glyph coordinates, 0 to 20 each way, into context coordinates offset by o.
    auto at = [o](double x, double y) { return Point{o.x + x, o.y + y}; };
    const double pi = std::numbers::pi;
    switch (item) {
    case BarButtonSystemItem::Add:
        // Two 3-point bars centred on 10: 8.5 + 3 / 2 = 10.
        context.fillRect({o.x + 2, o.y + 8.5, 16, 3}, ink);
        context.fillRect({o.x + 8.5, o.y + 2, 3, 16}, ink);
        break;
    case BarButtonSystemItem::Compose: {
        Path sheet;
        sheet.moveTo(at(11, 3)).lineTo(at(2, 3)).lineTo(at(2, 18)).lineTo(at(17, 18)).lineTo(at(17, 9));
        context.strokePath(sheet, ink, 1.5);
        Path pencil;
        pencil.moveTo(at(8, 13)).lineTo(at(17, 4));
        context.strokePath(pencil, ink, 3);
        Path tip;
        tip.moveTo(at(6.5, 14.5)).lineTo(at(7, 12)).lineTo(at(9, 14)).close();
        context.fillPath(tip, ink);
        break;
    }
    case BarButtonSystemItem::Reply: {
        Path head;
        head.moveTo(at(1, 9)).lineTo(at(9, 2)).lineTo(at(9, 16)).close();
        context.fillPath(head, ink);
        Path tail;
        tail.moveTo(at(8, 9)).curveTo(at(14, 9), at(19, 11), at(19, 18));
        context.strokePath(tail, ink, 4);
        break;
    }
    case BarButtonSystemItem::Action: {
        // A tray with an arrow leaving it, up and to the right.
        Path tray;
        tray.moveTo(at(7, 7)).lineTo(at(2, 7)).lineTo(at(2, 18)).lineTo(at(17, 18)).lineTo(at(17, 13));
        context.strokePath(tray, ink, 1.5);
        Path shaft;
        shaft.moveTo(at(6, 14)).curveTo(at(6, 8), at(9, 6), at(14, 6));
        context.strokePath(shaft, ink, 2.5);
        Path head;
        head.moveTo(at(13, 1.5)).lineTo(at(19, 6)).lineTo(at(13, 10.5)).close();
        context.fillPath(head, ink);
        break;
    }
    case BarButtonSystemItem::Organize: {
        // A box with an arrow dropping into it.
        Path box;
        box.moveTo(at(2, 9)).lineTo(at(2, 18)).lineTo(at(18, 18)).lineTo(at(18, 9));
        context.strokePath(box, ink, 1.5);
        context.fillRect({o.x + 8.75, o.y + 1, 2.5, 8}, ink);
        Path head;
        head.moveTo(at(5.5, 8)).lineTo(at(14.5, 8)).lineTo(at(10, 14)).close();
        context.fillPath(head, ink);
        break;
    }
    case BarButtonSystemItem::Bookmarks: {
        Path book;
        book.moveTo(at(10, 5)).curveTo(at(7, 3), at(4, 3), at(1, 4)).lineTo(at(1, 17)).curveTo(at(4, 16), at(7, 16), at(10, 18));
        book.curveTo(at(13, 16), at(16, 16), at(19, 17)).lineTo(at(19, 4)).curveTo(at(16, 3), at(13, 3), at(10, 5)).close();
        context.strokePath(book, ink, 1.5);
        context.drawLine(at(10, 5), at(10, 18), ink, 1.5);
        break;
    }
    case BarButtonSystemItem::Search: {
        Path lens;
        lens.addEllipse({o.x + 2, o.y + 2, 11, 11});
        context.strokePath(lens, ink, 2);
        context.drawLine(at(11.5, 11.5), at(18, 18), ink, 3);
        break;
    }
    case BarButtonSystemItem::Refresh: {
        // Most of a circle, its open end carrying an arrowhead.
        Path arc;
        // The arc begins 0.5 radians past -pi/2 and stops 0.35 short of a full turn from there.
        // That leaves a gap around (10, 4), the circle's top here, where the arrowhead spanning y
        // 0.5 to 7.5 sits.
        arc.arc(at(10, 11), 7, -pi / 2 + 0.5, -pi / 2 + 2 * pi - 0.35);
        context.strokePath(arc, ink, 2.5);
        Path head;
        head.moveTo(at(9, 0.5)).lineTo(at(15, 4)).lineTo(at(9, 7.5)).close();
        context.fillPath(head, ink);
        break;
    }
    case BarButtonSystemItem::Stop:
        context.drawLine(at(3, 3), at(17, 17), ink, 3);
        context.drawLine(at(17, 3), at(3, 17), ink, 3);
        break;
    case BarButtonSystemItem::Camera: {
        Path body;
        body.addRoundedRect({o.x + 1, o.y + 6, 18, 12}, 2);
        context.fillPath(body, ink);
        context.fillRect({o.x + 6, o.y + 3, 8, 4}, ink);
        // The 8-point dark disc under the 5-point ink disc leaves a dark ring (8 - 5) / 2 = 1.5
        // points wide.
        context.fillEllipse({o.x + 6, o.y + 8, 8, 8}, Colour::black().withAlpha(0.45));
        context.fillEllipse({o.x + 7.5, o.y + 9.5, 5, 5}, ink);
        break;
    }
    case BarButtonSystemItem::Trash: {
        context.fillRect({o.x + 2, o.y + 4, 16, 2}, ink);
        context.fillRect({o.x + 7, o.y + 1.5, 6, 2.5}, ink);
        Path can;
        can.moveTo(at(4, 7)).lineTo(at(16, 7)).lineTo(at(15, 19)).lineTo(at(5, 19)).close();
        context.fillPath(can, ink);
        Colour groove = Colour::black().withAlpha(0.35);
        // Grooves 2.5 points apart, symmetric about the centre line x = 10.
        for (double x : {7.5, 10.0, 12.5})
            context.drawLine(at(x, 9), at(x, 17), groove, 1);
        break;
    }
    case BarButtonSystemItem::Play: {
        Path play;
        play.moveTo(at(4, 2)).lineTo(at(18, 10)).lineTo(at(4, 18)).close();
        context.fillPath(play, ink);
        break;
    }
    case BarButtonSystemItem::Pause:
        context.fillRect({o.x + 4, o.y + 2, 4, 16}, ink);
        context.fillRect({o.x + 12, o.y + 2, 4, 16}, ink);
        break;
    case BarButtonSystemItem::Rewind:
    case BarButtonSystemItem::FastForward: {
        bool back = item == BarButtonSystemItem::Rewind;
        // Two 9-point-wide triangles start at x 1 and 10, so they meet at 10 and together span 1
        // to 19; Rewind flips each within its own span.
        for (double start : {1.0, 10.0}) {
            Path triangle;
            if (back)
                triangle.moveTo(at(start + 9, 3)).lineTo(at(start, 10)).lineTo(at(start + 9, 17)).close();
            else
                triangle.moveTo(at(start, 3)).lineTo(at(start + 9, 10)).lineTo(at(start, 17)).close();
            context.fillPath(triangle, ink);
        }
        break;
    }
    // Word items and spaces have no glyph and leave the square empty.
    case BarButtonSystemItem::Done:
    case BarButtonSystemItem::Cancel:
    case BarButtonSystemItem::Edit:
    case BarButtonSystemItem::Save:
    case BarButtonSystemItem::FlexibleSpace:
    case BarButtonSystemItem::FixedSpace:
        break;
    }
}

// The button a bar shows for an item: draws the item's box, glyph, image or title, and runs the
// item's action when tapped.
class BarItemView : public Control {
public:
    explicit BarItemView(const std::shared_ptr<BarButtonItem>& item)
        : m_item(item)
    {
        setOpaque(false);
        // The target holds the item weakly: the item owns this view through m_view, so a strong
        // capture would tie the two together.
        std::weak_ptr<BarButtonItem> weak = item;
        addTarget(ControlEventTouchUpInside, [weak](Control&) {
            if (auto target = weak.lock())
                target->perform();
        });
    }

    void drawRect(GraphicsContext& context, const Rect&) override
    {
        auto item = m_item.lock();
        // The bar may still hold this view after the item has gone; then nothing is drawn.
        if (!item)
            return;
        Rect b = bounds();
        Colour tint = item->tintColour().value_or(Colour::defaultTint());
        bool pressed = isHighlighted();
        BarButtonItemStyle style = item->style();
        if (style != BarButtonItemStyle::Plain) {
            // Done stands out from its neighbours: deeper and bolder.
            bool done = style == BarButtonItemStyle::Done;
            // Done mixes the selection colour into the tint at 0.35 and darkens it, so it reads
            // deeper than a Bordered box in the same tint.
            Colour base = done ? tint.mixed(Colour::selection(), 0.35).darker(0.2) : tint;
            if (pressed)
                base = base.darker(0.35);
            Rect box = b.insetBy(0.5, 0.5);
            Path shape;
            shape.addRoundedRect(box, 5);
            // The gradient jumps between 0.5 and 0.51, from lighter shades above to the base
            // below, splitting the box into a bright top half and a plain lower half.
            context.fillPathWithLinearGradient(shape, {box.x(), box.minY()}, {box.x(), box.maxY()},
                                               {{0, base.lighter(0.22)}, {0.5, base.lighter(0.05)}, {0.51, base}, {1, base.darker(0.08)}});
            context.strokePath(shape, base.darker(done ? 0.6 : 0.45), 1);
        } else if (pressed) {
            // A soft light under the finger.
            double radius = std::min(b.height(), b.width()) / 2 + 2;
            Point c = b.center();
            for (int ring = 0; ring < 4; ++ring) {
                double r = radius * (1 - ring * 0.22);
                context.fillEllipse({c.x - r, c.y - r, r * 2, r * 2}, Colour::white(1, 0.12));
            }
        }

        Colour ink = Colour::white();
        // A system item shows its glyph only while it has no title. So Done, Cancel, Edit and Save
        // show words, and a title set on a glyph item replaces its glyph.
        if (auto system = item->systemItem(); system && !item->title()) {
            // Rounding the origin keeps the 20-point glyph on whole points.
            drawGlyph(context, *system, {std::round(b.midX() - glyphSize / 2), std::round(b.midY() - glyphSize / 2)}, ink);
        } else if (const auto& image = item->image()) {
            // Width and height are capped separately: a 40 by 40 image in a 60 by 30 view gets a
            // 40 by 30 rect.
            double w = std::min(double(image->width()), b.width());
            double h = std::min(double(image->height()), b.height());
            Rect r{std::round(b.midX() - w / 2), std::round(b.midY() - h / 2), w, h};
            // Bar images are shapes: what matters is their alpha, painted white.
            if (image->hasAlpha())
                context.drawImageMask(*image, r, ink);
            else
                context.drawImage(*image, r);
        } else if (const auto& title = item->title()) {
            TextStyle textStyle{titleFont(style), LineBreakMode::TailTruncation, 1, TextAlignment::Center};
            double width = b.width() - 4;
            TextLayout layout(*title, textStyle, width);
            // The text starts 2 points in, matching the width of bounds minus 4.
            Point origin{b.x() + 2, std::round(b.midY() - layout.size().height / 2)};
            if (style != BarButtonItemStyle::Plain)
                layout.draw(context, {origin.x, origin.y - 1}, Colour::black().withAlpha(0.35));
            layout.draw(context, origin, ink);
        }
    }

    Size sizeThatFits(Size) const override
    {
        auto item = m_item.lock();
        // Always itemHeight tall whatever size is offered; a view whose item is gone reports zero
        // width.
        return {item ? item->preferredWidth() : 0, itemHeight};
    }

private:
    std::weak_ptr<BarButtonItem> m_item;
};

} // namespace

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem item, Action action)
{
    auto result = std::make_shared<BarButtonItem>();
    result->m_systemItem = item;
    // The title comes from systemItemTitle, so only Done, Cancel, Edit and Save get one. Cancel
    // and Edit become Bordered below, Done and Save become Done, and glyph items and spaces keep
    // the style the item starts with.
    result->m_title = systemItemTitle(item);
    // Words read best in a box; glyphs stand on the bar by themselves.
    if (item == BarButtonSystemItem::Done || item == BarButtonSystemItem::Save)
        result->m_style = BarButtonItemStyle::Done;
    else if (result->m_title)
        result->m_style = BarButtonItemStyle::Bordered;
    result->m_action = std::move(action);
    return result;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style, Action action)
{
    auto result = std::make_shared<BarButtonItem>();
    result->m_title = std::move(title);
    result->m_style = style;
    result->m_action = std::move(action);
    return result;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<const Image> image, BarButtonItemStyle style,
                                                        Action action)
{
    auto result = std::make_shared<BarButtonItem>();
    result->m_image = std::move(image);
    result->m_style = style;
    result->m_action = std::move(action);
    return result;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view)
{
    // No action, title or style is set; view() returns this view as it is, and preferredWidth
    // reads its frame width.
    auto result = std::make_shared<BarButtonItem>();
    result->m_customView = std::move(view);
    return result;
}

BarButtonItem::BarButtonItem() = default;

BarButtonItem::~BarButtonItem() = default;

bool BarButtonItem::isSpace() const
{
    return m_systemItem == BarButtonSystemItem::FlexibleSpace || m_systemItem == BarButtonSystemItem::FixedSpace;
}

void BarButtonItem::setTitle(std::optional<std::string> title)
{
    m_title = std::move(title);
    // Like every setter, this goes through changed(), which does nothing until view() has made the
    // item's view.
    changed();
}

void BarButtonItem::setImage(std::shared_ptr<const Image> image)
{
    m_image = std::move(image);
    changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle style)
{
    m_style = style;
    changed();
}

void BarButtonItem::setWidth(double width)
{
    m_width = width;
    changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    changed();
}

void BarButtonItem::setTintColour(std::optional<Colour> tint)
{
    m_tint = tint;
    changed();
}

void BarButtonItem::perform()
{
    if (!m_action)
        return;
    // The action may drop the last reference to the item, or replace itself.
    auto keepAlive = weak_from_this().lock();
    // The action runs from a local copy, so one that replaces m_action still runs to its end.
    Action action = m_action;
    action(*this);
}

std::shared_ptr<View> BarButtonItem::view()
{
    // A custom view is handed out as it is and never gets a BarItemView.
    if (m_customView)
        return m_customView;
    if (isSpace())
        return nullptr;
    if (!m_view) {
        // The view needs a shared_ptr to the item, so an item not owned by one gets no view.
        auto self = weak_from_this().lock();
        if (!self)
            return nullptr;
        m_view = std::make_shared<BarItemView>(self);
        // changed() gives the new view its size, enabled state and alpha straight away.
        changed();
    }
    return m_view;
}

double BarButtonItem::preferredWidth()
{
    // Width is decided in this order: spaces, an explicit width, a custom view, then what the item
    // shows.
    if (m_systemItem == BarButtonSystemItem::FlexibleSpace)
        return 0;
    // An m_width above 0 overrides every measured width, custom views included; a FixedSpace
    // reports m_width even when it is 0.
    if (m_systemItem == BarButtonSystemItem::FixedSpace || m_width > 0)
        return m_width;
    if (m_customView)
        return m_customView->frame().width();
    // In the order the view draws them: a system glyph, an image, a title.
    if (m_systemItem && !m_title)
        return glyphSize + 2 * boxPadding;
    if (m_image)
        return m_image->width() + 2 * boxPadding;
    if (m_title) {
        double padding = m_style == BarButtonItemStyle::Plain ? plainTitlePadding : boxPadding;
        Size text = measureText(*m_title, titleFont(m_style), {0, 0}, LineBreakMode::Clip);
        // Boxed titles are at least 40 wide. A 12-point title measuring 14.3 gives 15 + 20 = 35,
        // raised to 40; a Plain one measuring 30.2 gives 31 + 12 = 43.
        return std::max(std::ceil(text.width) + 2 * padding, m_style == BarButtonItemStyle::Plain ? 0.0 : 40.0);
    }
    // An item with no glyph, image or title, such as one given a null image, takes a glyph item's
    // 40 points.
    return glyphSize + 2 * boxPadding;
}

void BarButtonItem::changed()
{
    if (!m_view)
        return;
    // view() sets m_view to a BarItemView, which is a Control, so the cast holds for a view made
    // there.
    auto* control = static_cast<Control*>(m_view.get());
    control->setEnabled(m_enabled);
    // A disabled item stays in place, dimmed.
    m_view->setAlpha(m_enabled ? 1 : 0.4);
    Rect frame = m_view->frame();
    // Only the size is reset; the view keeps the position the bar gave it.
    m_view->setFrame({frame.x(), frame.y(), preferredWidth(), itemHeight});
    m_view->setNeedsDisplay();
    // The bar showing the item makes room for its new width.
    if (auto* bar = m_view->superview())
        bar->setNeedsLayout();
}

} // namespace kw
