#pragma once

#include "platform/ui/containers/BarView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kw {

class BarButtonItem;
class Label;
class NavigationItem;

// The 44-point bar across the top of a navigation stack: the top screen's title (or its title
// view) centred in bold white, a back button titled after the screen below, and the screen's
// left and right items. The bar paints a gradient in its tint and keeps everything else as
// subviews, so a view a screen adds and sends to the back (a header image) shows under the
// title and the buttons.
class NavigationBar : public BarView {
public:
    static constexpr double height = 44;

    NavigationBar();
    explicit NavigationBar(const Rect& frame);
    ~NavigationBar() override;

    // A translucent navigation bar also lets the content run under it (see BarView).

    // What the bar shows: the top item, and the item of the screen below it (which titles the
    // back button), or none at the bottom of a stack. The items belong to the screens; the
    // navigation controller sets them again before any of them goes away.
    void setItems(NavigationItem* top, NavigationItem* back);
    NavigationItem* topItem() const { return m_top; }
    NavigationItem* backItem() const { return m_back; }
    // Shows a back button even with no item below (a stack nested in another shows the way out).
    void setFallbackBackTitle(std::optional<std::string> title);

    // A tap on the back button.
    void setBackAction(std::function<void()> action) { m_backAction = std::move(action); }

    // What shows now, for tests and for screens: the title text (empty with a title view), and
    // the back button's title when the back button shows.
    std::string titleText() const;
    std::optional<std::string> backButtonTitle() const;
    // The back button's view, null when it does not show.
    std::shared_ptr<View> backButton() const;
    // The views showing the left and right items, null when there are none.
    const std::shared_ptr<View>& leftItemView() const { return m_leftView; }
    const std::shared_ptr<View>& rightItemView() const { return m_rightView; }

    // A picture under the title and the buttons (a header image), one of the bar's subviews: it
    // starts right of the back button (or the left item) while one shows, so the button never
    // covers what the picture starts with (a logo), and at the bar's left edge otherwise.
    void setBackdrop(std::weak_ptr<View> view);

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void layoutSubviews() override;
    void appearanceChanged() override;

private:
    void itemsChanged();
    void replaceView(std::shared_ptr<View>& slot, std::shared_ptr<View> view);

    NavigationItem* m_top = nullptr;
    NavigationItem* m_back = nullptr;
    std::optional<std::string> m_fallbackBackTitle;
    std::function<void()> m_backAction;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<View> m_titleView;
    std::shared_ptr<View> m_backButton;
    std::shared_ptr<View> m_leftView;
    std::shared_ptr<View> m_rightView;
    std::weak_ptr<View> m_backdrop;
};

} // namespace kw
