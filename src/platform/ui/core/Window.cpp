#include "platform/ui/core/Window.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/containers/ViewController.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/drawing/TextLayout.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/web/WebView.h"

#include <algorithm>
#include <numbers>

namespace kw {

Window::Window(const Rect& frame)
    : View(frame)
{
    setBackgroundColour(Colour::black());
    m_dirty = bounds();
}

Window::~Window()
{
    // The screens go first, while the window can still take the redraws their views ask for as
    // they come down.
    m_rootViewController.reset();
}

void Window::sendEvent(const Event& event)
{
    requireMainThread("The window's event delivery");
    // A finger or the mouse takes over from the keyboard: the ring goes, unless the focus is on
    // the text being edited, which keeps it.
    if (View* focused = focusedView(); focused && focused != m_firstResponder) {
        for (const auto& touch : event.allTouches()) {
            if (touch->phase() == TouchPhase::Began) {
                setFocusedView(nullptr);
                break;
            }
        }
    }
    // Each phase in turn, each view once with all its touches in that phase.
    for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled}) {
        std::vector<std::shared_ptr<View>> views;
        for (const auto& touch : event.allTouches()) {
            if (touch->phase() == phase && touch->view()
                && std::find(views.begin(), views.end(), touch->view()) == views.end())
                views.push_back(touch->view());
        }
        for (const auto& view : views) {
            TouchList touches;
            for (const auto& touch : event.allTouches()) {
                if (touch->phase() == phase && touch->view() == view)
                    touches.push_back(touch);
            }
            switch (phase) {
            case TouchPhase::Began:
                view->touchesBegan(touches, event);
                break;
            case TouchPhase::Moved:
                view->touchesMoved(touches, event);
                break;
            case TouchPhase::Ended:
                view->touchesEnded(touches, event);
                break;
            case TouchPhase::Cancelled:
                view->touchesCancelled(touches, event);
                break;
            case TouchPhase::Stationary:
                break;
            }
        }
    }
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == m_rootViewController)
        return;
    if (m_rootViewController) {
        m_rootViewController->viewWillDisappear(false);
        m_rootViewController->view()->removeFromSuperview();
        m_rootViewController->viewDidDisappear(false);
    }
    m_rootViewController = std::move(controller);
    if (!m_rootViewController)
        return;
    auto& view = m_rootViewController->view();
    double top = Application::shared().isStatusBarHidden() ? 0 : Application::statusBarHeight;
    view->setFrame({0, top, bounds().width(), bounds().height() - top});
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    m_rootViewController->viewWillAppear(false);
    insertSubviewAt(view, 0);
    m_rootViewController->viewDidAppear(false);
}

void Window::makeKeyAndVisible()
{
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
    invalidate(bounds());
}

void Window::setFirstResponder(Responder* responder)
{
    m_firstResponder = responder;
    if (auto* view = dynamic_cast<View*>(responder); view && view->canBecomeFocused() && focusedView() != view)
        setFocusedView(view);
}

namespace {

bool showsForFocus(const View& view)
{
    return !view.isHidden() && view.alpha() > 0.01 && view.isUserInteractionEnabled();
}

// The focusable views under `view` that can be seen inside `visible` (window coordinates, the
// clips of the views around them), with where they show. What opaque views above hide entirely
// (a screen under a sheet drawn over it) is out of sight and out of reach.
void collectFocusable(View& view, const Rect& visible, std::vector<std::pair<View*, Rect>>& found)
{
    if (!showsForFocus(view))
        return;
    Rect area = view.convertRectTo(view.bounds(), nullptr).intersection(visible);
    if (view.canBecomeFocused() && !area.isEmpty())
        found.emplace_back(&view, area);
    Rect inside = view.clipsToBounds() ? area : visible;
    if (inside.isEmpty())
        return;
    const auto& subviews = view.subviews();
    for (std::size_t i = 0; i < subviews.size(); ++i) {
        if (!view.subviewIsCovered(i, subviews[i]->frame()))
            collectFocusable(*subviews[i], inside, found);
    }
}

ScrollView* enclosingScrollView(View* view)
{
    for (; view; view = view->superview()) {
        if (auto* scrollView = dynamic_cast<ScrollView*>(view))
            return scrollView;
    }
    return nullptr;
}

// The largest view showing under `view` that scrolls by pages (a scroll view, a web page): a
// screen's list, its page of text, its story.
void largestPaged(View& view, View*& best, double& bestArea)
{
    if (!showsForFocus(view))
        return;
    if (dynamic_cast<ScrollView*>(&view) || dynamic_cast<WebView*>(&view)) {
        double area = view.bounds().width() * view.bounds().height();
        if (area > bestArea) {
            best = &view;
            bestArea = area;
        }
    }
    for (const auto& subview : view.subviews())
        largestPaged(*subview, best, bestArea);
}

} // namespace

View* Window::focusScope() const
{
    // A small view over everything (a spinner while a movie loads) is no screen of its own.
    double half = bounds().width() * bounds().height() / 2;
    for (auto it = subviews().rbegin(); it != subviews().rend(); ++it) {
        Rect frame = (*it)->frame();
        if (showsForFocus(**it) && frame.width() * frame.height() >= half)
            return it->get();
    }
    return nullptr;
}

std::vector<View*> Window::focusableViews() const
{
    std::vector<View*> views;
    View* scope = focusScope();
    if (!scope)
        return views;
    std::vector<std::pair<View*, Rect>> found;
    collectFocusable(*scope, bounds(), found);
    // Reading order: line by line from the top, each line from the left. A view whose middle
    // lies within the height of the first view of a line is on that line.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second.midY() < b.second.midY(); });
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i <= found.size(); ++i) {
        bool sameLine = i < found.size() && i > lineStart && found[i].second.midY() <= found[lineStart].second.maxY();
        if (i > lineStart && !sameLine) {
            std::stable_sort(found.begin() + long(lineStart), found.begin() + long(i),
                             [](const auto& a, const auto& b) { return a.second.minX() < b.second.minX(); });
            lineStart = i;
        }
    }
    for (const auto& entry : found)
        views.push_back(entry.first);
    return views;
}

bool Window::setFocusedView(View* view, bool backwards)
{
    View* old = focusedView();
    if (view == old)
        return true;
    if (view && (!view->canBecomeFocused() || view->window() != this))
        return false;
    // Both may go while they hear of it.
    auto keepOld = old ? old->weak_from_this().lock() : nullptr;
    auto keepNew = view ? view->weak_from_this().lock() : nullptr;
    m_focusedView = keepNew;
    if (old) {
        old->setNeedsDisplayInRect(old->focusRingRect());
        old->didResignFocus();
    }
    if (view && focusedView() == view) {
        // A control scrolled out of its scroll view's sight comes into it.
        if (auto* scrollView = enclosingScrollView(view->superview()))
            scrollView->scrollRectToVisible(view->convertRectTo(view->bounds(), scrollView), false);
        view->didBecomeFocused(backwards);
        view->setNeedsDisplayInRect(view->focusRingRect());
    }
    return true;
}

bool Window::moveFocus(bool backwards)
{
    auto views = focusableViews();
    View* current = focusedView();
    auto at = std::find(views.begin(), views.end(), current);
    View* next = nullptr;
    if (at == views.end()) {
        if (!views.empty())
            next = backwards ? views.back() : views.front();
    } else if (backwards ? at != views.begin() : at + 1 != views.end()) {
        next = backwards ? *(at - 1) : *(at + 1);
    }
    setFocusedView(next, backwards);
    return next != nullptr;
}

ViewController* Window::topViewController() const
{
    View* scope = focusScope();
    ViewController* controller = scope ? scope->viewController() : nullptr;
    while (controller) {
        auto children = controller->visibleChildViewControllers();
        if (children.empty())
            break;
        controller = children.back();
    }
    return controller;
}

Responder* Window::commandTarget() const
{
    View* scope = focusScope();
    if (View* focused = focusedView(); focused && scope && focused->isDescendantOf(*scope))
        return focused;
    if (auto* controller = topViewController())
        return controller;
    return scope;
}

bool Window::sendCommand(KeyCommand command)
{
    requireMainThread("The window's key delivery");
    auto keepAlive = shared_from_this();
    Responder* target = commandTarget();
    if (target && target->performCommand(command))
        return true;
    return (command == KeyCommand::Cancel || command == KeyCommand::Back) && sendCommand(KeyCommand::Leave);
}

bool Window::scrollByPage(double direction)
{
    View* scope = focusScope();
    View* target = enclosingScrollView(focusedView());
    if (!target && scope) {
        double area = 0;
        largestPaged(*scope, target, area);
    }
    if (auto* page = dynamic_cast<WebView*>(target)) {
        page->scrollByPage(direction < 0 ? -1 : 1);
        return true;
    }
    auto* scrollView = dynamic_cast<ScrollView*>(target);
    if (!scrollView)
        return false;
    Point offset = scrollView->contentOffset();
    const EdgeInsets& inset = scrollView->contentInset();
    double visible = scrollView->bounds().height();
    double lowest = -inset.top;
    double highest = std::max(lowest, scrollView->contentSize().height + inset.bottom - visible);
    // A page less a line, so the line at the edge stays in sight to read on from.
    double step = std::max(visible - 40, visible / 2);
    double y = std::clamp(offset.y + direction * step, lowest, highest);
    if (y != offset.y)
        scrollView->setContentOffset({offset.x, y}, true);
    return true;
}

bool Window::sendKeyEvent(const KeyEvent& event)
{
    requireMainThread("The window's key delivery");
    auto keepAlive = shared_from_this();
    if (m_firstResponder && m_firstResponder->keyDown(event))
        return true;
    View* scope = focusScope();
    View* focused = focusedView();
    if (focused && (!scope || !focused->isDescendantOf(*scope)))
        focused = nullptr;
    if (focused && focused != m_firstResponder && focused->keyDown(event))
        return true;

    if (event.name == "Tab" && !event.hasCommandModifiers())
        return moveFocus(event.hasShift());
    if (!focused && (event.is("Down") || event.is("Up"))) {
        // Nothing focused yet: the arrows go to the screen's list.
        for (View* view : focusableViews()) {
            if (dynamic_cast<ScrollView*>(view))
                return setFocusedView(view, event.is("Up"));
        }
    }
    if (event.is("Escape"))
        return sendCommand(KeyCommand::Cancel);
    if (event.is("Left", KeyModifierAlt) || event.is("BackSpace"))
        return sendCommand(KeyCommand::Back);
    if (event.is("r", KeyModifierControl) || event.is("F5"))
        return sendCommand(KeyCommand::Refresh);
    if (event.is("Page_Down") || event.is("space"))
        return scrollByPage(1);
    if (event.is("Page_Up") || event.is("space", KeyModifierShift))
        return scrollByPage(-1);
    return false;
}

void Window::keyboardInsertText(std::string_view text)
{
    if (m_firstResponder)
        m_firstResponder->insertText(text);
}

void Window::keyboardDeleteBackward()
{
    if (m_firstResponder)
        m_firstResponder->deleteBackward();
}

void Window::keyboardReturn()
{
    if (m_firstResponder)
        m_firstResponder->insertNewline();
}

void Window::rotateTo(InterfaceOrientation orientation)
{
    if (orientation == m_orientation)
        return;
    if (m_rootViewController && !m_rootViewController->acceptsOrientation(orientation))
        return;
    constexpr double duration = 0.3;
    InterfaceOrientation from = m_orientation;
    if (m_rootViewController)
        m_rootViewController->deliverWillRotate(orientation, duration);
    m_orientation = orientation;
    // The window takes the turned shape at once; the screens lay themselves out for it.
    double shortSide = std::min(bounds().width(), bounds().height());
    double longSide = std::max(bounds().width(), bounds().height());
    Size size = isLandscape(orientation) ? Size{longSide, shortSide} : Size{shortSide, longSide};
    setFrame({0, 0, size.width, size.height});
    if (m_rootViewController)
        m_rootViewController->deliverWillAnimateRotation(orientation, duration);
    if (m_rootViewController)
        m_rootViewController->deliverDidRotate(from);
    invalidate(bounds());
}

void Window::invalidate(const Rect& area)
{
    Rect clipped = area.intersection(bounds());
    if (clipped.isEmpty())
        return;
    m_dirty = m_dirty.united(clipped);
    scheduleUpdate();
}

void Window::scheduleUpdate()
{
    // A window still being made has no owner to hold it by; the change that hands it its first
    // screen asks again once it has one.
    std::weak_ptr<View> self = weak_from_this();
    if (m_updateScheduled || self.expired())
        return;
    m_updateScheduled = true;
    // One pass per turn of the loop, however many changes came in.
    postWhileAlive(std::move(self), [](View& view) {
        auto& window = static_cast<Window&>(view);
        window.m_updateScheduled = false;
        window.layoutIfNeeded();
        if (!window.m_dirty.isEmpty() && window.m_displayRequest)
            window.m_displayRequest();
    });
}

void Window::prepareForDisplay()
{
    requireMainThread("The window's layout");
    Animation::update();
    layoutIfNeeded();
}

void Window::viewLeftWindow(View& view)
{
    if (View* focused = focusedView(); focused && focused->isDescendantOf(view))
        m_focusedView.reset();
    if (auto* responder = dynamic_cast<View*>(m_firstResponder); responder && responder->isDescendantOf(view)) {
        auto* leaving = m_firstResponder;
        m_firstResponder = nullptr;
        leaving->resignFirstResponder();
    }
}

void Window::display(GraphicsContext& context, const Rect& area)
{
    requireMainThread("Drawing the window");
    Rect target = area.intersection(bounds());
    if (target.isEmpty())
        return;
    context.save();
    context.clipToRect(target);
    render(context, target);
    if (!Application::shared().isStatusBarHidden() && target.intersects({0, 0, bounds().width(), Application::statusBarHeight}))
        drawStatusBar(context);
    context.restore();
    // Whatever remains dirty outside what was drawn stays for the next frame.
    if (target.contains(m_dirty.origin) && m_dirty.maxX() <= target.maxX() && m_dirty.maxY() <= target.maxY())
        m_dirty = {};
}

void Window::display(GraphicsContext& context, const Rect& area, const PaintRange& range)
{
    Rect target = area.intersection(bounds());
    if (target.isEmpty())
        return;
    context.save();
    context.clipToRect(target);
    render(context, target, range);
    bool last = range.end == PaintRange{}.end;
    if (last && !Application::shared().isStatusBarHidden() && target.intersects({0, 0, bounds().width(), Application::statusBarHeight}))
        drawStatusBar(context);
    context.restore();
    if (last && target.contains(m_dirty.origin) && m_dirty.maxX() <= target.maxX() && m_dirty.maxY() <= target.maxY())
        m_dirty = {};
}

void Window::drawStatusBar(GraphicsContext& context)
{
    Rect bar{0, 0, bounds().width(), Application::statusBarHeight};
    context.fillRect(bar, Colour::black());
    // The name keeps to the left of the centred time: a long one is cut short.
    static const TextStyle carrierStyle{Font::boldSystemFont(12), LineBreakMode::TailTruncation, 1, TextAlignment::Left};
    TextLayout carrier(Application::shared().statusBarName(), carrierStyle, std::max(20.0, bar.width() / 2 - 46));
    carrier.draw(context, {6, (bar.height() - carrier.size().height) / 2}, Colour::white());
    double x = 6 + carrier.size().width + 8;
    if (Application::shared().isNetworkActivityIndicatorVisible()) {
        // A small ring with a gap: the network is busy.
        Point centre{x + 6, bar.height() / 2};
        Path ring;
        ring.arc(centre, 5, 0, 1.5 * std::numbers::pi);
        context.strokePath(ring, Colour::white(), 1.5);
    }
    TextStyle timeStyle{Font::boldSystemFont(12), LineBreakMode::Clip, 1, TextAlignment::Center};
    TextLayout time(Application::shared().statusBarTimeText(), timeStyle, bar.width());
    time.draw(context, {0, (bar.height() - time.size().height) / 2}, Colour::white());
    // The battery: an outline with a full charge.
    Rect battery{bar.width() - 32, 5, 24, 10};
    context.strokeRect(battery, Colour::white(), 1);
    context.fillRect(battery.insetBy(2, 2), Colour::white());
    context.fillRect({battery.maxX(), 8, 2, 4}, Colour::white());
}

} // namespace kw
