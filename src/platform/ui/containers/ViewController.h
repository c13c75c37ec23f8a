#pragma once

#include "platform/ui/core/Orientation.h"
#include "platform/ui/core/Responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw {

class BarButtonItem;
class Image;
class NavigationController;
class TabBarController;
class View;

// What a screen shows in a navigation bar while it is on top of a stack.
class NavigationItem {
public:
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    // Shown instead of the title when set.
    const std::shared_ptr<View>& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> view);
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return m_right; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    // The back button the next screen pushed over this one shows (by default, this title).
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides, bool animated = false);

    // The bar showing the item listens here.
    void setChangeHandler(std::function<void(bool animated)> handler) { m_changed = std::move(handler); }

private:
    void changed(bool animated)
    {
        if (m_changed)
            m_changed(animated);
    }

    std::optional<std::string> m_title;
    std::shared_ptr<View> m_titleView;
    std::shared_ptr<BarButtonItem> m_left;
    std::shared_ptr<BarButtonItem> m_right;
    std::shared_ptr<BarButtonItem> m_back;
    bool m_hidesBackButton = false;
    std::function<void(bool)> m_changed;
};

// What a screen shows in a tab bar.
class TabBarItem {
public:
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    const std::shared_ptr<const Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<const Image> image);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    const std::optional<std::string>& badgeValue() const { return m_badge; }
    void setBadgeValue(std::optional<std::string> badge);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

private:
    void changed()
    {
        if (m_changed)
            m_changed();
    }

    std::optional<std::string> m_title;
    std::shared_ptr<const Image> m_image;
    int m_tag = 0;
    std::optional<std::string> m_badge;
    bool m_enabled = true;
    std::function<void()> m_changed;
};

// One screen: a view made when first asked for, and the callbacks of its life on screen. A
// container (navigation stack, tab bar, modal presentation) calls the appear and disappear
// callbacks in order: will-appear before the view is on screen, did-appear after any animation,
// and the same for leaving. Rotation reaches every screen on screen through its container.
class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The screen's view, made by loadView() and followed by viewDidLoad() on first request.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);

    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool) { }
    virtual void viewDidAppear(bool) { }
    virtual void viewWillDisappear(bool) { }
    virtual void viewDidDisappear(bool) { }

    // Rotation. The screen turns only to orientations it accepts (portrait by default).
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const;
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration);
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration);
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation);
    InterfaceOrientation interfaceOrientation() const { return m_interfaceOrientation; }

    const std::optional<std::string>& title() const { return m_title; }
    // Also the navigation item's title and the tab item's, when those have none of their own.
    void setTitle(std::optional<std::string> title);
    NavigationItem& navigationItem() { return m_navigationItem; }
    TabBarItem& tabBarItem() { return m_tabBarItem; }
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }

    // The containers holding this screen, nearest first.
    ViewController* parentViewController() const { return m_parent; }
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // Modal presentation: the screen slides up over the whole window below the status bar (0.3
    // seconds when animated) and stays until dismissed.
    void presentModalViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Dismisses the screen this one presents; called on a presented screen, dismisses itself.
    void dismissModalViewControllerAnimated(bool animated);
    const std::shared_ptr<ViewController>& modalViewController() const { return m_modal; }
    ViewController* presentingViewController() const { return m_presenting; }

    // What a container is, without the base knowing every container.
    virtual NavigationController* asNavigationController() { return nullptr; }
    virtual TabBarController* asTabBarController() { return nullptr; }

    // The screens inside this container that are on screen now, which hear of rotation.
    virtual std::vector<ViewController*> visibleChildViewControllers() const { return {}; }

    // Containers adopt and release their children.
    void setParentViewController(ViewController* parent) { m_parent = parent; }

    Responder* nextResponder() const override;

    // Rotation as the window delivers it, to this screen, its visible children and its modal.
    void deliverWillRotate(InterfaceOrientation orientation, double duration);
    void deliverWillAnimateRotation(InterfaceOrientation orientation, double duration);
    void deliverDidRotate(InterfaceOrientation fromOrientation);
    bool acceptsOrientation(InterfaceOrientation orientation) const;

private:
    std::shared_ptr<View> m_view;
    std::optional<std::string> m_title;
    NavigationItem m_navigationItem;
    TabBarItem m_tabBarItem;
    bool m_hidesBottomBarWhenPushed = false;
    ViewController* m_parent = nullptr;
    std::shared_ptr<ViewController> m_modal;
    ViewController* m_presenting = nullptr;
    InterfaceOrientation m_interfaceOrientation = InterfaceOrientation::Portrait;
};

} // namespace kw
