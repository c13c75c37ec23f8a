#include "platform/ui/core/Window.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/containers/ViewController.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/drawing/TextLayout.h"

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
