#pragma once

#include "platform/ui/core/Orientation.h"
#include "platform/ui/core/View.h"

#include <functional>
#include <memory>

namespace kw {

class ViewController;

// The root of what is on screen: the phone's whole screen (320 x 480 points in portrait, 480 x 320
// in landscape), with the 20-point status bar drawn over its top. Every touch event passes
// through sendEvent(), which a subclass may override to watch events before they are dispatched
// (calling the base to dispatch them). A backend shows the window: it draws what changed when
// told, and turns its input into events.
class Window : public View {
public:
    explicit Window(const Rect& frame);
    ~Window() override;

    Window* window() const override { return const_cast<Window*>(this); }

    // The one entry every event passes through: delivers each touch to its view's handler for the
    // touch's phase.
    virtual void sendEvent(const Event& event);
    // Touches over a native view (a web page, a video) belong to the native: the tree's views never
    // get them. A backend that can see them anyway shows them here, for a window that watches
    // input; they are not dispatched.
    virtual void observeEvent(const Event&) { }

    // The screen shown in the window below the status bar; it is told it appears.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    const std::shared_ptr<ViewController>& rootViewController() const { return m_rootViewController; }
    // Makes this the application's key window.
    void makeKeyAndVisible();

    // Keyboard focus: typed text goes here.
    Responder* firstResponder() const { return m_firstResponder; }
    void setFirstResponder(Responder* responder);
    void keyboardInsertText(std::string_view text);
    void keyboardDeleteBackward();
    void keyboardReturn();

    // The device turned: the window takes the new shape and the screens on it hear of it.
    InterfaceOrientation orientation() const { return m_orientation; }
    void rotateTo(InterfaceOrientation orientation);

    // Drawing, for backends. Lays out what waits, and moves animations to the present; then
    // dirtyArea() is what must be redrawn (empty when nothing changed).
    void prepareForDisplay();
    const Rect& dirtyArea() const { return m_dirty; }
    // Draws `area` (window coordinates) of the tree and the status bar; forgets what was dirty
    // there.
    void display(GraphicsContext& context, const Rect& area);
    // Draws one stretch of the tree's painter order (see View::PaintRange); the status bar is drawn
    // with the stretch that runs to the end.
    void display(GraphicsContext& context, const Rect& area, const PaintRange& range);
    // Called, once per burst of changes, when something needs drawing or laying out; the backend
    // schedules a frame.
    void setDisplayRequestHandler(std::function<void()> handler) { m_displayRequest = std::move(handler); }

    // The tree's side.
    void invalidate(const Rect& area);
    void scheduleUpdate();
    void viewLeftWindow(View& view);

private:
    void drawStatusBar(GraphicsContext& context);

    std::shared_ptr<ViewController> m_rootViewController;
    Responder* m_firstResponder = nullptr;
    InterfaceOrientation m_orientation = InterfaceOrientation::Portrait;
    Rect m_dirty;
    bool m_updateScheduled = false;
    std::function<void()> m_displayRequest;
};

} // namespace kw
