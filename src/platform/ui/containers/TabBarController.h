#pragma once

#include "platform/ui/containers/ViewController.h"

#include <memory>
#include <vector>

namespace kw {

class MoreListController;
class NavigationController;
class TabBar;
class TabBarController;
class View;

// Hears the user pick tabs and rearrange them.
class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    // False keeps the present tab.
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) { }
    // The user pressed "Done" after rearranging; `controllers` is the new order.
    virtual void didEndCustomizingViewControllers(TabBarController&,
                                                  const std::vector<std::shared_ptr<ViewController>>& /*controllers*/,
                                                  bool /*changed*/)
    {
    }
};

// Screens side by side under a 49-point tab bar, one on screen at a time above the bar. The bar
// has at most five slots: with more screens, the first four have slots and the fifth slot is
// "More", a navigation stack whose list leads to the rest. From that list's "Edit" button the
// user rearranges which screens have slots: in the sheet of all of them, drag one onto the slot
// it should take, or pick it (a tap, or the keyboard) and then the slot; the order the user
// leaves with "Done" or Escape is viewControllers(), for saving.
//
// A change of tab tells the newly shown screen it will appear before the old one hears it will
// disappear; then the old one hears it disappeared and the new one that it appeared.
class TabBarController : public ViewController {
public:
    static constexpr std::size_t maximumSlots = 5;

    TabBarController();
    ~TabBarController() override;

    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_controllers; }

    // The selected slot (the "More" slot counts as one), -1 with no screens.
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int slot);
    // The screen in the selected slot: the "More" stack when that is selected.
    ViewController* selectedViewController() const;
    // Selects a screen's slot, or opens a screen without one on the "More" stack.
    void setSelectedViewController(const ViewController& controller);

    // The screens in the slots, in order ("More" last when there is one).
    std::vector<ViewController*> slotViewControllers() const;
    const std::shared_ptr<TabBar>& tabBar() const { return m_tabBar; }
    // The stack behind the "More" slot (made on first use; its bar can be tinted).
    const std::shared_ptr<NavigationController>& moreNavigationController();
    const std::shared_ptr<MoreListController>& moreListController() const { return m_moreList; }
    bool hasMoreSlot() const { return m_controllers.size() > maximumSlots; }

    // Rearranging the tabs.
    void beginCustomizingTabBar();
    bool isCustomizing() const { return m_customizeView != nullptr; }
    // The sheet's picks: a screen (index into viewControllers()), then the slot it goes to.
    void pickCustomizingItem(std::size_t index);
    int pickedCustomizingItem() const { return m_picked; }
    void dropOnSlot(int slot);
    // Whether a screen can take `slot`: any but "More".
    bool canDropOnSlot(int slot) const;
    void endCustomizing();
    // Where the sheet shows the screen at `index`, in the controller's view.
    Rect customizingItemRect(std::size_t index) const;

    // A stack in a tab changed its top screen: the bar hides while a screen that asks for it
    // (hidesBottomBarWhenPushed) is on top of the selected stack, and the content takes its room.
    void updateBottomBar();

    std::shared_ptr<TabBarControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool performCommand(KeyCommand command) override;
    TabBarController* asTabBarController() override { return this; }
    std::vector<ViewController*> visibleChildViewControllers() const override;

private:
    void rebuildSlots();
    void slotTapped(int slot);
    // Puts the selected slot's screen in the content area, telling both screens.
    void showSelected(ViewController* previous);
    void openFromMoreList(std::size_t row);
    void adoptOverflow();

    std::vector<std::shared_ptr<ViewController>> m_controllers;
    std::vector<ViewController*> m_slots;
    int m_selected = -1;
    std::shared_ptr<TabBar> m_tabBar;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<NavigationController> m_moreNavigation;
    std::shared_ptr<MoreListController> m_moreList;
    ViewController* m_shown = nullptr;
    std::weak_ptr<TabBarControllerDelegate> m_delegate;
    std::shared_ptr<View> m_customizeView;
    std::vector<std::shared_ptr<ViewController>> m_orderBeforeCustomizing;
    int m_picked = -1;
};

} // namespace kw
