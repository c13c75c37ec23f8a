#pragma once

#include "platform/ui/containers/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace kw {

class NavigationBar;
class NavigationController;

// Hears a navigation stack change its top screen: before the new screen shows and after any
// animation has ended.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) { }
    virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) { }
};

// A stack of screens under a navigation bar. The controller's view fills its frame; the bar
// sits at its top and the top screen's view fills the rest (all of it when the bar is hidden
// or translucent). Pushing slides the new screen in from the right over 0.35 seconds while the
// old one moves left; popping runs the other way. For a push the new screen hears will-appear
// before the old one hears will-disappear, and after the animation the old one hears
// did-disappear before the new one hears did-appear; popping goes the same way round.
//
// A change of stack while another is moving completes the moving one first. A popped screen is
// let go once its animation has ended.
class NavigationController : public ViewController {
public:
    static constexpr double transitionDuration = 0.35;

    explicit NavigationController(std::shared_ptr<ViewController> rootViewController = nullptr);
    ~NavigationController() override;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The screen taken off, or null at the root.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    // Pops down to `controller`, which stays on top; nothing when it is not in the stack.
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController& controller, bool animated);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_stack; }
    ViewController* topViewController() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }
    // The top screen, or what it presents modally.
    ViewController* visibleViewController() const;

    const std::shared_ptr<NavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated);

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // Whether a push or pop is moving now.
    bool isTransitioning() const { return static_cast<bool>(m_finishTransition); }

    // Where the top screen's view goes in the controller's view.
    Rect contentFrame();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const override;
    NavigationController* asNavigationController() override { return this; }
    // Back (Escape, Alt+Left) pops the top screen; at the root it goes on up.
    bool performCommand(KeyCommand command) override;
    std::vector<ViewController*> visibleChildViewControllers() const override;

private:
    enum class Direction { Forward, Backward };
    // Shows the stack's new top, coming from `from`, and lets go of `removed` when done.
    void showTop(std::shared_ptr<ViewController> from, std::vector<std::shared_ptr<ViewController>> removed,
                 Direction direction, bool animated);
    void finishTransition();
    void updateBar();
    void layoutContent();
    // A stack inside another (a tab's stack shown from the More list) brings its own bar.
    bool topBringsOwnBar() const;

    std::vector<std::shared_ptr<ViewController>> m_stack;
    std::shared_ptr<NavigationBar> m_bar;
    bool m_barHidden = false;
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
    std::function<void()> m_finishTransition;
    int m_transition = 0;
};

} // namespace kw
