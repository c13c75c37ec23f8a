#pragma once

#include "platform/ui/core/KeyEvent.h"
#include "platform/ui/core/Orientation.h"
#include "platform/ui/core/View.h"

#include <functional>
#include <memory>
#include <vector>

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

    // The text being edited: typed text goes here. A view becoming first responder takes the
    // keyboard focus too.
    Responder* firstResponder() const { return m_firstResponder; }
    void setFirstResponder(Responder* responder);
    void keyboardInsertText(std::string_view text);
    void keyboardDeleteBackward();
    void keyboardReturn();

    // Keys. The backend hands every key it does not keep for itself here (the desktop window keeps
    // turning, zooming and closing, which work wherever the focus is). A key goes, until someone
    // uses it:
    //   1. to the first responder, the text being edited: caret, selection, clipboard, deleting,
    //      Return;
    //   2. to the focused view: a list moves its row with the arrows, a tab bar its tab, a
    //      control acts on Return or space;
    //   3. to focus navigation: Tab and Shift+Tab step through the focusable views of the screen
    //      on top (an alert or a sheet when one shows) in reading order, top to bottom and left to
    //      right; with nothing focused the arrows Up and Down pick a list's row;
    //   4. to the screen as a command: Escape cancels an alert, a sheet or a player and otherwise
    //      leaves the screen; Alt+Left and BackSpace go back (in a page's history first, else they
    //      leave the screen); Ctrl+R and F5 refresh; Page Up, Page Down and space
    //      scroll the focused view's scroll view, else the screen's largest list or page.
    // False when nobody used it: the backend may pass it on (Tab out of the screen).
    bool sendKeyEvent(const KeyEvent& event);
    // A command for the screen on top, from the focused view up its responder chain, or from the
    // top screen's when nothing is focused. Cancel and Back fall back to Leave. True when done.
    bool sendCommand(KeyCommand command);
    // The view with the keyboard focus, or null.
    View* focusedView() const { return m_focusedView.lock().get(); }
    // Moves the focus to `view` (null takes it away); false when the view cannot take it.
    bool setFocusedView(View* view, bool backwards = false);
    // Steps the focus to the next (or previous) focusable view; false, with the focus taken away,
    // when it was at the end.
    bool moveFocus(bool backwards);
    // What keys act on: the topmost of the window's views that takes touches and covers most of
    // it (an alert, a sheet, a modal screen, else the root screen's view).
    View* focusScope() const;
    // The focusable views of the scope in reading order, but for those the opaque views drawn
    // over them hide entirely (a screen under a sheet that covers it).
    std::vector<View*> focusableViews() const;
    // The screen on top: the root screen, through what it presents, its selected tab and the top
    // of its stacks.
    ViewController* topViewController() const;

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
    bool scrollByPage(double direction);
    Responder* commandTarget() const;

    Responder* m_firstResponder = nullptr;
    std::weak_ptr<View> m_focusedView;
    InterfaceOrientation m_orientation = InterfaceOrientation::Portrait;
    Rect m_dirty;
    bool m_updateScheduled = false;
    std::function<void()> m_displayRequest;
};

} // namespace kw
