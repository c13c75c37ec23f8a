/*
 * Lays out and paints a navigation bar from two NavigationItems it does not own: the top one, and
 * the one below it. setItems() attaches change handlers to both items, and the handlers call
 * itemsChanged(). itemsChanged() rebuilds the subviews: the title label or custom title view, a
 * lazily made back button or the left item's view, and the right item's view. layoutSubviews()
 * then places them from the edges inwards and fits the title into the room left over. A tap on the
 * back button runs m_backAction; an optional backdrop view is moved to start after whatever sits
 * on the left.
 */
#include "platform/ui/containers/NavigationBar.h"

#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/ViewController.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Event.h"
#include "platform/ui/drawing/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kw {

namespace {

constexpr double sideMargin = 5;
constexpr double buttonHeight = 30;
constexpr double arrowWidth = 10;
constexpr double maximumBackWidth = 110;

Font backFont()
{
    return Font::boldSystemFont(12);
}

// The back button: a pill with a point on its left, titled after the screen below, that goes
// dark while pressed.
class BackButton : public Control {
public:
    explicit BackButton(std::function<void()> action)
    {
        setOpaque(false);
        addTarget(ControlEventTouchUpInside, [action = std::move(action)](Control&) {
            if (action)
                action();
        });
    }

    void setTitle(std::string title)
    {
        m_title = std::move(title);
        setNeedsDisplay();
    }
    const std::string& title() const { return m_title; }
    void setTint(Colour tint)
    {
        m_tint = tint;
        setNeedsDisplay();
    }

    // Text width plus the arrow and 14 points of padding, clamped to 50..110. For example, 40
    // points of text gives 64, and 100 points gives 110.
    Size sizeThatFits(Size) const override
    {
        double text = measureText(m_title, backFont(), {0, 0}, LineBreakMode::TailTruncation).width;
        return {std::clamp(text + arrowWidth + 14, 50.0, maximumBackWidth), buttonHeight};
    }

    bool pointInside(Point point, const Event*) const override
    {
        // A finger is wider than the pill: take touches over the bar's height around it.
        return bounds().insetBy(-6, -8).contains(point);
    }

protected:
    // The bar is crowded: a finger that leaves the pill's touch area has left the button.
    bool isTouchInside(const Touch& touch) const override
    {
        return pointInside(touch.locationInView(this), nullptr);
    }

    void drawRect(GraphicsContext& context, const Rect&) override
    {
        // Inset by half a point so the 1-point stroke falls on whole pixels.
        Rect b = bounds().insetBy(0.5, 0.5);
        double r = 5;
        Path path;
        // The left side runs straight to a point at mid-height; only the two right corners are
        // rounded, with a radius of 5.
        path.moveTo({b.minX(), b.midY()})
            .lineTo({b.minX() + arrowWidth, b.minY()})
            .lineTo({b.maxX() - r, b.minY()})
            .arc({b.maxX() - r, b.minY() + r}, r, -std::numbers::pi / 2, 0)
            .lineTo({b.maxX(), b.maxY() - r})
            .arc({b.maxX() - r, b.maxY() - r}, r, 0, std::numbers::pi / 2)
            .lineTo({b.minX() + arrowWidth, b.maxY()})
            .close();
        // Pressed is darker(0.45) and resting is darker(0.15), both derived from the bar's colour.
        Colour body = isHighlighted() ? m_tint.darker(0.45) : m_tint.darker(0.15);
        context.fillPathWithLinearGradient(path, {0, b.minY()}, {0, b.maxY()},
                                           {{0, body.lighter(0.12)}, {1, body.darker(0.08)}});
        context.strokePath(path, m_tint.darker(0.5), 1);
        TextStyle style;
        style.font = backFont();
        style.lineBreakMode = LineBreakMode::TailTruncation;
        style.numberOfLines = 1;
        style.alignment = TextAlignment::Center;
        // Text is centred in the part right of the arrow, with 3 points of padding before it and
        // tail truncation on a single line.
        double width = bounds().width() - arrowWidth - 8;
        TextLayout layout(m_title, style, width);
        layout.draw(context, {arrowWidth + 3, (bounds().height() - layout.size().height) / 2}, Colour::white());
    }

private:
    std::string m_title;
    Colour m_tint = Colour::defaultTint();
};

std::shared_ptr<View> viewForItem(const std::shared_ptr<BarButtonItem>& item)
{
    // An empty slot gives no view.
    return item ? item->view() : nullptr;
}

} // namespace

NavigationBar::NavigationBar()
    : NavigationBar(Rect{0, 0, 320, height})
{
}

NavigationBar::NavigationBar(const Rect& frame)
    : BarView(frame)
{
    setAutoresizingMask(AutoresizingFlexibleWidth);
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setFont(Font::boldSystemFont(20));
    m_titleLabel->setTextColour(Colour::white());
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setBackgroundColour(std::nullopt);
    m_titleLabel->setOpaque(false);
    addSubview(m_titleLabel);
}

NavigationBar::~NavigationBar()
{
    // Detaches the change handlers from both items.
    setItems(nullptr, nullptr);
}

void NavigationBar::appearanceChanged()
{
    // A translucent bar is not opaque, so views behind it are drawn.
    setOpaque(!isTranslucent());
    // Rebuilding the items re-tints the back button and the bar button items with the new
    // barColour().
    itemsChanged();
}

void NavigationBar::setItems(NavigationItem* top, NavigationItem* back)
{
    // Old items lose their handlers first, so they stop updating this bar.
    if (m_top)
        m_top->setChangeHandler({});
    if (m_back)
        m_back->setChangeHandler({});
    m_top = top;
    m_back = back;
    // The handler holds the bar weakly: it never keeps the bar alive, and it does nothing once the
    // bar is gone.
    std::weak_ptr<View> weak = weak_from_this();
    auto handler = [weak](bool) {
        if (auto bar = weak.lock())
            static_cast<NavigationBar&>(*bar).itemsChanged();
    };
    if (m_top)
        m_top->setChangeHandler(handler);
    if (m_back)
        m_back->setChangeHandler(handler);
    itemsChanged();
}

void NavigationBar::setBackdrop(std::weak_ptr<View> view)
{
    m_backdrop = std::move(view);
    setNeedsLayout();
}

void NavigationBar::setFallbackBackTitle(std::optional<std::string> title)
{
    m_fallbackBackTitle = std::move(title);
    itemsChanged();
}

std::optional<std::string> NavigationBar::backButtonTitle() const
{
    // The title is chosen in order: none if the top item hides the back button or has a left item;
    // the fallback if there is no item below; then the lower item's back button title; then its
    // non-empty title; and otherwise "Back". A lower item titled "" therefore gives "Back".
    if (m_top && m_top->hidesBackButton())
        return std::nullopt;
    if (m_top && m_top->leftBarButtonItem())
        return std::nullopt;
    if (!m_back)
        return m_fallbackBackTitle;
    if (auto& item = m_back->backBarButtonItem(); item && item->title())
        return item->title();
    if (m_back->title() && !m_back->title()->empty())
        return m_back->title();
    return std::string("Back");
}

std::string NavigationBar::titleText() const
{
    // A custom title view replaces the text, so the label gets an empty string.
    if (!m_top || m_top->titleView())
        return {};
    return m_top->title().value_or("");
}

std::shared_ptr<View> NavigationBar::backButton() const
{
    return m_backButton;
}

void NavigationBar::replaceView(std::shared_ptr<View>& slot, std::shared_ptr<View> view)
{
    // If the view is already in place, nothing happens. An old view is only removed if it is still
    // this bar's subview.
    if (slot == view)
        return;
    if (slot && slot->superview() == this)
        slot->removeFromSuperview();
    slot = std::move(view);
    if (slot)
        addSubview(slot);
}

void NavigationBar::itemsChanged()
{
    m_titleLabel->setText(titleText());
    replaceView(m_titleView, m_top ? m_top->titleView() : nullptr);
    m_titleLabel->setHidden(m_titleView != nullptr);

    auto backTitle = backButtonTitle();
    if (backTitle) {
        // The button is made once and kept; later calls only update its title and tint.
        if (!m_backButton) {
            std::weak_ptr<View> weak = weak_from_this();
            auto button = std::make_shared<BackButton>([weak] {
                auto bar = weak.lock();
                if (!bar)
                    return;
                auto& self = static_cast<NavigationBar&>(*bar);
                // m_backAction is read at tap time, so changing it later takes effect without
                // rebuilding the button.
                if (self.m_backAction)
                    self.m_backAction();
            });
            replaceView(m_backButton, button);
        }
        // m_backButton is only ever set to a BackButton, here.
        auto& button = static_cast<BackButton&>(*m_backButton);
        button.setTitle(*backTitle);
        button.setTint(barColour());
    } else {
        replaceView(m_backButton, nullptr);
    }

    std::shared_ptr<View> left = m_top ? viewForItem(m_top->leftBarButtonItem()) : nullptr;
    std::shared_ptr<View> right = m_top ? viewForItem(m_top->rightBarButtonItem()) : nullptr;
    if (m_top) {
        for (auto& item : {m_top->leftBarButtonItem(), m_top->rightBarButtonItem()}) {
            // The left and right items take barColour(), so in the black style they get its colour
            // rather than the tint.
            if (item)
                item->setTintColour(barColour());
        }
    }
    replaceView(m_leftView, left);
    replaceView(m_rightView, right);
    setNeedsLayout();
    setNeedsDisplay();
}

void NavigationBar::layoutSubviews()
{
    double w = bounds().width();
    double h = bounds().height();
    auto placeVertically = [h](View& view, double x, double width) {
        // The view's own height is used, or buttonHeight when it has none, capped at the bar's
        // height and centred vertically.
        double viewHeight = std::min(view.bounds().height() > 0 ? view.bounds().height() : buttonHeight, h);
        view.setFrame({x, std::round((h - viewHeight) / 2), width, viewHeight});
    };
    double leftEdge = sideMargin;
    double rightEdge = w - sideMargin;
    auto widthOf = [&](const std::shared_ptr<BarButtonItem>& item, View& view) {
        double width = item ? item->preferredWidth() : 0;
        // The item's preferred width is used first, then the view's fitting size; either way it is
        // capped at a third of the bar.
        if (width <= 0)
            width = view.sizeThatFits({w / 3, h}).width;
        return std::min(width, w / 3);
    };
    // A left item takes the place of the back button; they are never laid out together.
    if (m_leftView) {
        double width = widthOf(m_top ? m_top->leftBarButtonItem() : nullptr, *m_leftView);
        placeVertically(*m_leftView, leftEdge, width);
        leftEdge += width + sideMargin;
    } else if (m_backButton) {
        Size size = m_backButton->sizeThatFits({maximumBackWidth, h});
        m_backButton->setFrame({leftEdge, std::round((h - size.height) / 2), size.width, size.height});
        leftEdge += size.width + sideMargin;
    }
    if (auto backdrop = m_backdrop.lock(); backdrop && backdrop->superview() == this) {
        Rect frame = backdrop->frame();
        // The backdrop starts after the left button, or at 0 when nothing is on the left.
        backdrop->setFrame({leftEdge > sideMargin ? leftEdge : 0, frame.y(), frame.width(), frame.height()});
    }
    if (m_rightView) {
        double width = widthOf(m_top ? m_top->rightBarButtonItem() : nullptr, *m_rightView);
        placeVertically(*m_rightView, rightEdge - width, width);
        rightEdge -= width + sideMargin;
    }
    // The title centres on the bar when it can, else in the room the buttons leave.
    double room = std::max(0.0, std::min(w / 2 - leftEdge, rightEdge - w / 2));
    // Example: with w = 320, a 64-point back button gives leftEdge = 74, and a 50-point right item
    // gives rightEdge = 260. Then room = min(86, 100) = 86, and available = 186.
    double available = rightEdge - leftEdge;
    if (m_titleView) {
        Size size = m_titleView->bounds().size;
        double width = std::min(size.width, std::max(0.0, available));
        // The view is centred on the bar if half its width fits in room; otherwise it is centred
        // between the buttons.
        double x = width / 2 <= room ? (w - width) / 2 : leftEdge + (available - width) / 2;
        m_titleView->setFrame({std::round(x), std::round((h - size.height) / 2), width, size.height});
    }
    double textWidth = measureText(m_titleLabel->text(), m_titleLabel->font(), {0, 0}, LineBreakMode::TailTruncation).width;
    // With the numbers above, a 150-point title (75 ≤ 86) gets a frame centred on the bar from 74
    // to 246. A 200-point title spans 74 to 260 instead.
    if (textWidth / 2 <= room)
        m_titleLabel->setFrame({w / 2 - room, 0, room * 2, h});
    else
        m_titleLabel->setFrame({leftEdge, 0, std::max(0.0, available), h});
}

void NavigationBar::drawRect(GraphicsContext& context, const Rect&)
{
    drawBarBackground(context);
    Rect b = bounds();
    Colour base = barColour();
    // A light line along the top and a dark one along the bottom, half a point in so each fills
    // one pixel row, and with the bar's translucency applied.
    context.drawLine({b.minX(), b.minY() + 0.5}, {b.maxX(), b.minY() + 0.5}, barShade(base.lighter(0.45)));
    context.drawLine({b.minX(), b.maxY() - 0.5}, {b.maxX(), b.maxY() - 0.5}, barShade(base.darker(0.45)));
}

} // namespace kw
