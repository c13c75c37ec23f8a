#pragma once

#include "platform/gtk/GRef.h"
#include "platform/gtk/SignalConnection.h"
#include "platform/ui/core/Geometry.h"
#include "platform/ui/core/KeyEvent.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct _GtkWidget;
struct _GtkGesture;
struct _GtkEventController;
struct _GtkIMContext;

namespace kw {

class Touch;
class TouchInput;
class View;
class Window;

// The phone's screen in a desktop window: a GtkWidget that draws one kw::Window with Cairo and
// turns the pointer, touchscreen, touchpad, wheel and keyboard into the toolkit's input. Native
// views (web pages, video) become the widget's children, placed at their frames and painted in
// the tree's z-order, so a view drawn over a video stays on top.
//
// The points are drawn `zoom` pixels each; the widget asks for the window's size times that. Held
// by a shared pointer: work it posts to the loop holds it weakly.
class ScreenWidget : public std::enable_shared_from_this<ScreenWidget> {
public:
    explicit ScreenWidget(std::shared_ptr<Window> window);
    ~ScreenWidget();
    ScreenWidget(const ScreenWidget&) = delete;
    ScreenWidget& operator=(const ScreenWidget&) = delete;

    // The GtkWidget (a KwScreenWidget); this object holds a reference to it.
    _GtkWidget* widget() const { return m_widget.get(); }
    const std::shared_ptr<Window>& window() const { return m_window; }

    double zoom() const { return m_zoom; }
    // Clamped to 0.5 ... 3.
    void setZoom(double zoom);

    // How many times the widget drew itself: a test checks nothing is drawn when nothing changed.
    std::uint64_t snapshotCount() const { return m_snapshots; }

    // The controllers input arrives through. Tests emit their signals (GTK 4 cannot synthesize
    // real device events), which runs the very handlers a real click, drag or key press runs.
    _GtkGesture* dragGesture() const { return m_drag; }
    _GtkGesture* zoomGesture() const { return m_pinch; }
    _GtkEventController* scrollController() const { return m_scroll; }
    _GtkEventController* keyController() const { return m_key; }
    _GtkIMContext* inputMethod() const { return m_inputMethod.get(); }

    // The entry points the controllers' handlers call; positions are widget pixels.
    void pointerDown(double x, double y);
    void pointerMoved(double x, double y);
    void pointerUp(double x, double y);
    // Offsets from where the pointer went down, as the drag gesture reports them.
    void pointerDragged(double dx, double dy);
    void pointerReleased(double dx, double dy);
    void pointerCancelled();
    void touch(int finger, double x, double y, int phase); // phase: TouchPhase as int
    void pinchBegan(double x, double y);
    void pinchChanged(double scale);
    void pinchEnded();
    // Scrolls the scroll view under (x, y); `wheel` means notches, else pixels. False when there is none.
    bool scroll(double x, double y, double dx, double dy, bool wheel);
    // The pointer moved to (x, y) in widget pixels; a wheel turn scrolls what is under it.
    void pointerAt(double x, double y);
    bool scrollAtPointer(double dx, double dy, bool wheel);
    void textCommitted(std::string_view text);
    // The input method's text being composed changed (empty when it ended).
    void preeditChanged(std::string_view text);
    // Keys reach the screen twice. First on their way down to the focused widget (capture), where
    // the screen takes what is its own wherever the focus is: with the focus in a native (a page)
    // only the screen's commands (Escape, Alt+Left back, Ctrl+R or F5 refresh), otherwise every
    // key while no text is being edited, before the input method could make text of it. Then,
    // while text is edited, after the input method (keyPressed): the keys it did not turn into
    // text. True when the key was used.
    bool keyCaptured(unsigned keyval, unsigned modifiers);
    bool keyPressed(unsigned keyval, unsigned modifiers);
    // A GDK key as the toolkit names it.
    static KeyEvent keyEvent(unsigned keyval, unsigned modifiers);
    _GtkEventController* captureKeyController() const { return m_captureKey; }

    // Whether a native child of the widget is what lies at (x, y), with nothing of the tree drawn
    // over it there: input there is the page's.
    bool nativeChildAt(double x, double y) const;
    // Whether the tree draws over a native child at (x, y) (a bar over a page that runs under it):
    // GTK would hand input there to the native, but it is the tree's.
    bool coveredNativeAt(double x, double y) const;
    // A press at such a place, played to the tree; then its moves and its release (true while
    // one is going on; scrolls are not part of it).
    void beginCoveredPress(double x, double y);
    bool continueCoveredPress(bool released, bool scroll, double x, double y);

    // Input over a native child stays the native's, but the window is shown it as touches
    // (Window::observeEvent), so it can watch the page: a press, its moves and its release as one
    // finger; a wheel turn or touchpad scroll as a touch that lands and lifts at once, never a tap.
    // Positions are widget pixels; presses and scrolls anywhere but over a native are ignored.
    void observePointerDown(double x, double y);
    void observePointerMoved(double x, double y);
    void observePointerUp(double x, double y);
    void observeScroll(double x, double y);

    // For the KwScreenWidget class functions.
    void measure(int orientation, int& minimum, int& natural) const;
    void allocate(int width, int height);
    void snapshot(void* gtkSnapshot);

private:
    struct Native {
        View* view = nullptr;
        _GtkWidget* widget = nullptr;
        std::size_t position = 0; // in the window's painter order
        Rect frame;               // window points
        bool shown = false;
    };

    Point toPoints(double x, double y) const { return {x / m_zoom, y / m_zoom}; }
    // A finger landing at `location` (points) now, on the view the tree has there, shown to the
    // window as it watches a native.
    std::shared_ptr<Touch> observedTouch(Point location, double now) const;
    void displayRequested();
    // Tells the input method where the caret is, for its candidates.
    void placeInputMethod();
    // The natives in the tree now, in painter order; children added and removed to match.
    void syncNatives();
    bool isChild(_GtkWidget* widget) const;
    void collectNatives(View& view, std::size_t& position, bool visible, std::vector<Native>& found) const;

    std::shared_ptr<Window> m_window;
    std::unique_ptr<TouchInput> m_input;
    GRef<_GtkWidget> m_widget;
    _GtkGesture* m_drag = nullptr;
    _GtkGesture* m_pinch = nullptr;
    _GtkEventController* m_legacy = nullptr;
    _GtkEventController* m_scroll = nullptr;
    _GtkEventController* m_motion = nullptr;
    // Where the pointer is over the widget (widget pixels), for the wheel.
    std::optional<Point> m_pointer;
    _GtkEventController* m_key = nullptr;
    _GtkEventController* m_captureKey = nullptr;
    _GtkEventController* m_focus = nullptr;
    GRef<_GtkIMContext> m_inputMethod;
    SignalConnection m_commit;
    SignalConnection m_preeditChanged;
    SignalConnection m_preeditEnd;
    double m_zoom = 1;
    Size m_requestedSize;
    std::uint64_t m_snapshots = 0;
    std::vector<Native> m_natives;
    // Children we parented, each with a reference of ours so the pointer stays valid until we let go.
    // The native views' widgets placed as our children, each held while it is.
    std::vector<GRef<_GtkWidget>> m_children;
    // The press over a native being shown to the window, and the last such click, for tap counts.
    std::shared_ptr<Touch> m_observed;
    bool m_coveredPress = false;
    Point m_observedStart;
    double m_lastObservedTapTime = -1;
    Point m_lastObservedTap;
    int m_lastObservedTapCount = 0;
    Point m_dragStart;
    Point m_pinchCentre;
    bool m_pinching = false;
};

} // namespace kw
