/*
 * Keeps the screens in m_stack with the last one on top. Each push or pop first edits the vector,
 * then showTop refreshes the bar through updateBar, asks any tab bar controller to recheck its
 * bottom bar, and slides the views. The work left for when the slide ends is stored in
 * m_finishTransition, and every later change of stack calls finishTransition first, so at most one
 * such closure waits at a time. m_transition numbers the slides so an animation's completion can
 * only finish its own. The bar's back action and the Leave key pop this stack, or at the root the
 * enclosing navigation controller's.
 */
#include "platform/ui/containers/NavigationController.h"

#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/View.h"

#include <algorithm>

namespace kw {

namespace {

// Seconds for the bar to slide in or out in setNavigationBarHidden, shorter than the 0.35-second
// push.
constexpr double barSlideDuration = 0.2;

// Non-null only when the parent is itself a navigation controller, which is the case of a stack
// nested in another.
NavigationController* outerNavigationController(const ViewController& controller)
{
    auto* parent = controller.parentViewController();
    return parent ? parent->asNavigationController() : nullptr;
}

// The screen's own title when it has a non-empty one, else "Back"; it titles the fallback back
// button.
std::string backTitleOf(ViewController& controller)
{
    auto& item = controller.navigationItem();
    if (item.title() && !item.title()->empty())
        return *item.title();
    return "Back";
}

} // namespace

NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController)
    : m_bar(std::make_shared<NavigationBar>())
{
    // The closure holds a raw this, so the destructor clears it. With two or more screens it pops
    // here; with only the root it pops the enclosing stack, which is where the fallback back
    // button leads.
    m_bar->setBackAction([this] {
        if (m_stack.size() > 1)
            popViewControllerAnimated(true);
        else if (auto* outer = outerNavigationController(*this))
            outer->popViewControllerAnimated(true);
    });
    // A null root leaves the stack empty, and topViewController then returns null.
    if (rootViewController) {
        rootViewController->setParentViewController(this);
        m_stack.push_back(std::move(rootViewController));
    }
    // The bar gets the root's title even before the view loads.
    updateBar();
}

NavigationController::~NavigationController()
{
    // The bar is shared and can outlive this controller, and it keeps raw pointers to the screens'
    // items, so both the action and the items are cleared here.
    m_bar->setBackAction({});
    m_bar->setItems(nullptr, nullptr);
    // Only children still pointing here are unparented, so a screen already adopted elsewhere
    // keeps its new parent.
    for (auto& controller : m_stack) {
        if (controller->parentViewController() == this)
            controller->setParentViewController(nullptr);
    }
}

const std::shared_ptr<NavigationBar>& NavigationController::navigationBar()
{
    return m_bar;
}

ViewController* NavigationController::visibleViewController() const
{
    ViewController* top = topViewController();
    // Follows the chain of modal presentations down to the last one.
    while (top && top->modalViewController())
        top = top->modalViewController().get();
    return top;
}

bool NavigationController::topBringsOwnBar() const
{
    auto* top = topViewController();
    // asNavigationController is not const, hence the cast.
    return top && const_cast<ViewController*>(top)->asNavigationController();
}

// Example: bounds 320x460 with a shown, opaque bar give {0, 44, 320, 416}; a view shorter than 44
// gets height 0 rather than a negative one.
Rect NavigationController::contentFrame()
{
    Rect b = view()->bounds();
    if (m_barHidden || topBringsOwnBar() || m_bar->isTranslucent())
        return b;
    return {b.x(), b.y() + NavigationBar::height, b.width(), std::max(0.0, b.height() - NavigationBar::height)};
}

void NavigationController::loadView()
{
    auto view = std::make_shared<View>(Application::shared().applicationFrame());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view->setBackgroundColour(Colour::white());
    // Clipping keeps screens that are sliding off to either side from drawing outside the
    // controller's view.
    view->setClipsToBounds(true);
    m_bar->setFrame({0, 0, view->bounds().width(), NavigationBar::height});
    view->addSubview(m_bar);
    setView(std::move(view));
    if (auto* top = topViewController()) {
        auto& topView = top->view();
        topView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        topView->setFrame(contentFrame());
        // The top screen goes below the bar so the bar stays in front of the content.
        this->view()->insertSubviewBelow(topView, *m_bar);
    }
    updateBar();
}

void NavigationController::updateBar()
{
    NavigationItem* top = m_stack.empty() ? nullptr : &m_stack.back()->navigationItem();
    // Example: stack [A, B, C] gives C's item on top and B's item for the back button; a single
    // screen gets no back item.
    NavigationItem* back = m_stack.size() < 2 ? nullptr : &m_stack[m_stack.size() - 2]->navigationItem();
    std::optional<std::string> fallback;
    // Only a root-only stack nested in a navigation controller with two or more screens gets a
    // fallback, titled after the outer stack's second-to-last screen.
    if (m_stack.size() == 1) {
        if (auto* outer = outerNavigationController(*this)) {
            auto& outerStack = outer->viewControllers();
            if (outerStack.size() >= 2)
                fallback = backTitleOf(*outerStack[outerStack.size() - 2]);
        }
    }
    m_bar->setFallbackBackTitle(fallback);
    m_bar->setItems(top, back);
    // Hidden on request, or when the top screen is itself a navigation controller that draws its
    // own bar.
    m_bar->setHidden(m_barHidden || topBringsOwnBar());
}

void NavigationController::layoutContent()
{
    // Before the view exists there is nothing to place; loadView sets the top screen's frame
    // itself.
    if (!isViewLoaded())
        return;
    if (auto* top = topViewController())
        top->view()->setFrame(contentFrame());
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    // A null screen or one already in the stack is ignored, so a screen appears at most once.
    if (!controller || std::find(m_stack.begin(), m_stack.end(), controller) != m_stack.end())
        return;
    // Completing any moving transition first means `from` is the settled top and the pending
    // closure is not overwritten.
    finishTransition();
    std::shared_ptr<ViewController> from = m_stack.empty() ? nullptr : m_stack.back();
    controller->setParentViewController(this);
    m_stack.push_back(std::move(controller));
    showTop(std::move(from), {}, Direction::Forward, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    finishTransition();
    // At the root nothing is popped and null comes back; otherwise the single screen removed is
    // returned.
    if (m_stack.size() < 2)
        return nullptr;
    auto popped = popToViewController(*m_stack[m_stack.size() - 2], animated);
    return popped.empty() ? nullptr : popped.front();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    finishTransition();
    if (m_stack.empty())
        return {};
    return popToViewController(*m_stack.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController& controller,
                                                                                       bool animated)
{
    finishTransition();
    // Matched by address. When the screen is missing or is already on top, the stack is left as it
    // is and the result is empty.
    auto it = std::find_if(m_stack.begin(), m_stack.end(), [&](const auto& c) { return c.get() == &controller; });
    if (it == m_stack.end() || it + 1 == m_stack.end())
        return {};
    // Example: [A, B, C, D] popped to B removes [C, D] in stack order, leaves [A, B], and slides
    // out D, the only view on screen.
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, m_stack.end());
    m_stack.erase(it + 1, m_stack.end());
    auto from = removed.back();
    showTop(std::move(from), removed, Direction::Backward, animated);
    return removed;
}

void NavigationController::showTop(std::shared_ptr<ViewController> from,
                                   std::vector<std::shared_ptr<ViewController>> removed, Direction direction,
                                   bool animated)
{
    // The stack is never empty here: a push has just added a screen and a pop keeps at least its
    // target.
    auto to = m_stack.back();
    updateBar();
    // The tab bar controller rechecks hidesBottomBarWhenPushed against the new top.
    if (auto* tabs = tabBarController())
        tabs->updateBottomBar();
    // With no view there is nothing to animate and no appearance calls; the removed screens are
    // let go at once and no closure is stored.
    if (!isViewLoaded()) {
        for (auto& controller : removed) {
            if (controller->parentViewController() == this)
                controller->setParentViewController(nullptr);
        }
        return;
    }
    if (auto delegate = m_delegate.lock())
        delegate->willShowViewController(*this, *to, animated);

    auto& container = view();
    Rect frame = contentFrame();
    double width = container->bounds().width();
    auto& toView = to->view();
    toView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Example, width 320: a push starts the new view at x + 320 and slides the old one to x - 320;
    // a pop mirrors both.
    toView->setFrame(animated ? frame.offsetBy(direction == Direction::Forward ? width : -width, 0) : frame);
    to->viewWillAppear(animated);
    if (from)
        from->viewWillDisappear(animated);
    std::shared_ptr<View> fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    // Popping puts the revealed screen below the outgoing one; pushing puts the new one just under
    // the bar, above the old one.
    if (fromView && fromView->superview() == container.get() && direction == Direction::Backward)
        container->insertSubviewBelow(toView, *fromView);
    else
        container->insertSubviewBelow(toView, *m_bar);

    // This transition's number; the completion below finishes only if it is still the newest.
    int transition = ++m_transition;
    // The closure holds shared pointers to both screens and to the removed ones, keeping popped
    // screens alive until it runs. Frames are set again from contentFrame in case the bar changed
    // during the slide, and the old view is reset so it is in place if it shows again.
    m_finishTransition = [this, from, fromView, to, removed, animated] {
        if (fromView && fromView->superview() == view().get()) {
            fromView->removeFromSuperview();
            fromView->setFrame(contentFrame());
        }
        to->view()->setFrame(contentFrame());
        for (auto& controller : removed) {
            if (controller->parentViewController() == this)
                controller->setParentViewController(nullptr);
        }
        if (from)
            from->viewDidDisappear(animated);
        to->viewDidAppear(animated);
        if (auto delegate = m_delegate.lock())
            delegate->didShowViewController(*this, *to, animated);
    };
    std::weak_ptr<ViewController> weak = weak_from_this();
    const char* name = direction == Direction::Forward ? "pushViewController" : "popViewController";
    // Example: a second push before the first ends runs closure 1 through finishTransition and
    // bumps m_transition to 2; when animation 1 then completes with 1, it no longer matches and
    // closure 2 is not run early.
    Animation::animateIf(
        animated, {name, transitionDuration, 0, AnimationCurve::EaseInOut, false},
        [&] {
            toView->setFrame(frame);
            if (fromView)
                fromView->setFrame(frame.offsetBy(direction == Direction::Forward ? -width : width, 0));
        },
        [weak, transition](bool) {
            // Held weakly, so the animation does not keep the controller alive; if it is gone,
            // nothing more happens.
            auto self = weak.lock();
            if (!self)
                return;
            auto& navigation = static_cast<NavigationController&>(*self);
            if (navigation.m_transition == transition)
                navigation.finishTransition();
        });
}

void NavigationController::finishTransition()
{
    if (!m_finishTransition)
        return;
    // Let go of the closure (and the screens it holds) once it has run.
    auto finish = std::move(m_finishTransition);
    // Cleared before running, so isTransitioning is false during the callbacks and a
    // finishTransition reached from inside them returns at once.
    m_finishTransition = nullptr;
    finish();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    if (hidden == m_barHidden)
        return;
    m_barHidden = hidden;
    // Without a view only the bar's hidden flag needs to follow.
    if (!isViewLoaded()) {
        updateBar();
        return;
    }
    double width = view()->bounds().width();
    Rect shown{0, 0, width, NavigationBar::height};
    // One bar height above the top edge, so the clipped view hides it.
    Rect gone = shown.offsetBy(0, -NavigationBar::height);
    if (!hidden) {
        // A bar being shown is unhidden first, and when animated it starts above the edge so it
        // slides down.
        m_bar->setHidden(topBringsOwnBar());
        if (animated)
            m_bar->setFrame(gone);
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    Animation::animateIf(
        animated, {"setNavigationBarHidden", barSlideDuration},
        [&] {
            m_bar->setFrame(hidden ? gone : shown);
            // contentFrame already reflects m_barHidden, so the top screen grows or shrinks along
            // with the bar.
            layoutContent();
        },
        [weak, hidden, shown](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            auto& navigation = static_cast<NavigationController&>(*self);
            // A show that came after this hide, or a show's own completion, leaves the bar alone.
            if (navigation.m_barHidden != hidden || !hidden)
                return;
            // Hidden bars wait where a later show expects them.
            navigation.m_bar->setHidden(true);
            navigation.m_bar->setFrame(shown);
        });
}

void NavigationController::viewWillAppear(bool animated)
{
    // The bar is refreshed before the screen appears, because an enclosing stack may have changed
    // the fallback back title.
    updateBar();
    if (auto* top = topViewController())
        top->viewWillAppear(animated);
}

void NavigationController::viewDidAppear(bool animated)
{
    if (auto* top = topViewController())
        top->viewDidAppear(animated);
}

void NavigationController::viewWillDisappear(bool animated)
{
    if (auto* top = topViewController())
        top->viewWillDisappear(animated);
}

void NavigationController::viewDidDisappear(bool animated)
{
    if (auto* top = topViewController())
        top->viewDidDisappear(animated);
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const
{
    auto* top = topViewController();
    // The top screen decides; an empty stack uses the base rule.
    return top ? top->shouldAutorotateToInterfaceOrientation(orientation)
               : ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

std::vector<ViewController*> NavigationController::visibleChildViewControllers() const
{
    if (auto* top = topViewController())
        return {top};
    return {};
}

bool NavigationController::performCommand(KeyCommand command)
{
    if (command == KeyCommand::Leave && m_stack.size() > 1) {
        // A screen still moving in is not there to leave yet; the key is used all the same.
        if (!isTransitioning())
            popViewControllerAnimated(true);
        return true;
    }
    // At the root, Leave falls to the base handling and goes on up.
    return ViewController::performCommand(command);
}

} // namespace kw
