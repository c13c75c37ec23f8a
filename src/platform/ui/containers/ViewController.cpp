/*
 * Item setters store a value and call changed. ViewController loads its view lazily, keeps the
 * view and modal back-pointers matched to itself, passes rotation down through visible children
 * and any modal, walks the parent chain to find its containers, and presents or dismisses one
 * modal screen that slides up from the bottom of the window.
 */
#include "platform/ui/containers/ViewController.h"

#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/View.h"
#include "platform/ui/core/Window.h"

namespace kw {

void NavigationItem::setTitle(std::optional<std::string> title)
{
    m_title = std::move(title);
    // Title, title view and back item always report without animation; only the left and right
    // buttons and back-button hiding pass the caller's animated flag.
    changed(false);
}

void NavigationItem::setTitleView(std::shared_ptr<View> view)
{
    m_titleView = std::move(view);
    changed(false);
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated)
{
    m_left = std::move(item);
    changed(animated);
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated)
{
    m_right = std::move(item);
    changed(animated);
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    m_back = std::move(item);
    changed(false);
}

void NavigationItem::setHidesBackButton(bool hides, bool animated)
{
    m_hidesBackButton = hides;
    changed(animated);
}

void TabBarItem::setTitle(std::optional<std::string> title)
{
    m_title = std::move(title);
    changed();
}

void TabBarItem::setImage(std::shared_ptr<const Image> image)
{
    m_image = std::move(image);
    changed();
}

void TabBarItem::setBadgeValue(std::optional<std::string> badge)
{
    m_badge = std::move(badge);
    changed();
}

void TabBarItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    changed();
}

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    // Each back-pointer is cleared only if it still names this controller, so a view or modal
    // since taken over by another controller keeps its link.
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
    if (m_modal && m_modal->m_presenting == this)
        m_modal->m_presenting = nullptr;
}

const std::shared_ptr<View>& ViewController::view()
{
    if (!m_view) {
        // When a loadView override sets no view, a plain view of the application frame is made, so
        // viewDidLoad always runs with a view present.
        loadView();
        if (!m_view)
            setView(std::make_shared<View>(Application::shared().applicationFrame()));
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
    m_view = std::move(view);
    if (m_view)
        m_view->m_viewController = this;
}

void ViewController::loadView()
{
    auto view = std::make_shared<View>(Application::shared().applicationFrame());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view->setBackgroundColour(Colour::white());
    setView(std::move(view));
}

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const
{
    // By default only portrait is allowed; subclasses widen this.
    return orientation == InterfaceOrientation::Portrait;
}

void ViewController::willRotateToInterfaceOrientation(InterfaceOrientation, double) { }
void ViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double) { }
void ViewController::didRotateFromInterfaceOrientation(InterfaceOrientation) { }

bool ViewController::acceptsOrientation(InterfaceOrientation orientation) const
{
    // A container turns when the screens in it do.
    if (m_modal)
        return m_modal->acceptsOrientation(orientation);
    // With a modal up, only the modal decides. A container with visible children turns only if
    // every one of them accepts; a screen with none answers for itself.
    auto children = visibleChildViewControllers();
    if (!children.empty()) {
        for (auto* child : children) {
            if (!child->acceptsOrientation(orientation))
                return false;
        }
        return true;
    }
    return shouldAutorotateToInterfaceOrientation(orientation);
}

void ViewController::deliverWillRotate(InterfaceOrientation orientation, double duration)
{
    // Each stage reaches this controller first, then its visible children, then its modal.
    willRotateToInterfaceOrientation(orientation, duration);
    for (auto* child : visibleChildViewControllers())
        child->deliverWillRotate(orientation, duration);
    if (m_modal)
        m_modal->deliverWillRotate(orientation, duration);
}

void ViewController::deliverWillAnimateRotation(InterfaceOrientation orientation, double duration)
{
    // The stored orientation changes at the animation step, not at will-rotate, so will-rotate
    // handlers still see the old one.
    m_interfaceOrientation = orientation;
    willAnimateRotationToInterfaceOrientation(orientation, duration);
    for (auto* child : visibleChildViewControllers())
        child->deliverWillAnimateRotation(orientation, duration);
    if (m_modal)
        m_modal->deliverWillAnimateRotation(orientation, duration);
}

void ViewController::deliverDidRotate(InterfaceOrientation fromOrientation)
{
    didRotateFromInterfaceOrientation(fromOrientation);
    for (auto* child : visibleChildViewControllers())
        child->deliverDidRotate(fromOrientation);
    if (m_modal)
        m_modal->deliverDidRotate(fromOrientation);
}

void ViewController::setTitle(std::optional<std::string> title)
{
    m_title = title;
    // The navigation and tab items take this title only when they have none of their own.
    if (!m_navigationItem.title())
        m_navigationItem.setTitle(title);
    if (!m_tabBarItem.title())
        m_tabBarItem.setTitle(title);
}

NavigationController* ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller never finds itself here.
    for (ViewController* p = m_parent; p; p = p->m_parent) {
        if (auto* navigation = p->asNavigationController())
            return navigation;
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const
{
    for (ViewController* p = m_parent; p; p = p->m_parent) {
        if (auto* tabs = p->asTabBarController())
            return tabs;
    }
    return nullptr;
}

Responder* ViewController::nextResponder() const
{
    // With no view, or a view outside any superview, the responder chain ends here.
    if (m_view && m_view->superview())
        return m_view->superview();
    return nullptr;
}

namespace {

constexpr double modalDuration = 0.3;

} // namespace

void ViewController::presentModalViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    // A controller shows at most one modal; a null controller or a second presentation does
    // nothing.
    if (!controller || m_modal)
        return;
    // The screen on top presents: a presented screen presenting again stacks over itself.
    auto& ownView = view();
    Window* window = ownView->window();
    // Without a window of its own view or a key window, nothing is presented and no state changes.
    if (!window)
        window = Application::shared().keyWindow().get();
    if (!window)
        return;
    m_modal = controller;
    controller->m_presenting = this;
    double top = Application::shared().isStatusBarHidden() ? 0 : Application::statusBarHeight;
    // The modal fills the window below the status bar; animated, it starts one full height lower,
    // off the bottom. With a 480-point window and a top of 20, the frame is y 20, height 460,
    // starting at y 480.
    Rect frame{0, top, window->bounds().width(), window->bounds().height() - top};
    auto& modalView = controller->view();
    controller->m_interfaceOrientation = window->orientation();
    modalView->setFrame(animated ? frame.offsetBy(0, frame.height()) : frame);
    // The new screen hears will-appear before the presenter hears will-disappear; the completion
    // then sends did-appear before did-disappear, the order used for tab changes.
    controller->viewWillAppear(animated);
    viewWillDisappear(animated);
    window->addSubview(modalView);
    // The completion holds both controllers by shared pointer so they outlive the animation; this
    // needs the presenter to be held by a shared_ptr.
    auto self = shared_from_this();
    Animation::animateIf(animated, {"presentModalViewController", modalDuration}, [&] { modalView->setFrame(frame); },
                         [self, controller, animated](bool) {
                             controller->viewDidAppear(animated);
                             self->viewDidDisappear(animated);
                         });
}

void ViewController::dismissModalViewControllerAnimated(bool animated)
{
    // A presented screen with no modal of its own passes the request to its presenter, so a modal
    // can dismiss itself.
    if (!m_modal) {
        if (m_presenting)
            m_presenting->dismissModalViewControllerAnimated(animated);
        return;
    }
    auto modal = m_modal;
    auto self = shared_from_this();
    auto modalView = modal->view();
    modal->viewWillDisappear(animated);
    viewWillAppear(animated);
    Rect frame = modalView->frame();
    Animation::animateIf(animated, {"dismissModalViewController", modalDuration},
                         [&] { modalView->setFrame(frame.offsetBy(0, frame.height() + Application::statusBarHeight)); },
                         [self, modal, modalView, animated](bool) {
                             modalView->removeFromSuperview();
                             // The links are cleared only if m_modal still names this modal by the
                             // time the animation finishes.
                             if (self->m_modal == modal) {
                                 self->m_modal = nullptr;
                                 modal->m_presenting = nullptr;
                             }
                             modal->viewDidDisappear(animated);
                             self->viewDidAppear(animated);
                         });
}

} // namespace kw
