#include "platform/gtk/ScreenWidget.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/TouchInput.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/lists/ScrollView.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <gtk/gtk.h>

namespace {

struct KwScreenWidget {
    GtkWidget parent_instance;
    // Null once the C++ side is gone: whatever arrives then is dropped.
    kw::ScreenWidget* owner;
};

struct KwScreenWidgetClass {
    GtkWidgetClass parent_class;
};

GType kw_screen_widget_get_type();

G_DEFINE_TYPE(KwScreenWidget, kw_screen_widget, GTK_TYPE_WIDGET)

kw::ScreenWidget* ownerOf(gpointer widget)
{
    return widget ? reinterpret_cast<KwScreenWidget*>(widget)->owner : nullptr;
}

void kw_screen_widget_init(KwScreenWidget* self)
{
    self->owner = nullptr;
    gtk_widget_set_focusable(GTK_WIDGET(self), TRUE);
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

void screenDispose(GObject* object)
{
    // Natives the C++ side did not take back (it is gone): a widget must not finalize with children.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object)))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(kw_screen_widget_parent_class)->dispose(object);
}

void screenMeasure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int* minimumBaseline,
                   int* naturalBaseline)
{
    int min = 0;
    int nat = 0;
    if (auto* owner = ownerOf(widget))
        owner->measure(orientation, min, nat);
    *minimum = min;
    *natural = nat;
    *minimumBaseline = -1;
    *naturalBaseline = -1;
}

void screenSizeAllocate(GtkWidget* widget, int width, int height, int)
{
    if (auto* owner = ownerOf(widget))
        owner->allocate(width, height);
}

void screenSnapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    if (auto* owner = ownerOf(widget))
        owner->snapshot(snapshot);
}

// Tab arriving from outside the screen (the window's menu button) brings the keyboard in on the
// screen's first control, Shift+Tab on its last; within the screen the toolkit moves the focus.
gboolean screenFocus(GtkWidget* widget, GtkDirectionType direction)
{
    auto* owner = ownerOf(widget);
    bool tab = direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD;
    if (owner && tab && !gtk_widget_has_focus(widget) && !gtk_widget_get_focus_child(widget)) {
        gtk_widget_grab_focus(widget);
        owner->window()->setFocusedView(nullptr);
        owner->window()->moveFocus(direction == GTK_DIR_TAB_BACKWARD);
        return TRUE;
    }
    return GTK_WIDGET_CLASS(kw_screen_widget_parent_class)->focus(widget, direction);
}

void kw_screen_widget_class_init(KwScreenWidgetClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = screenDispose;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->measure = screenMeasure;
    widgetClass->size_allocate = screenSizeAllocate;
    widgetClass->focus = screenFocus;
    widgetClass->snapshot = screenSnapshot;
}

// Event positions are the surface's; the toolkit wants the widget's.
bool surfaceToWidget(GtkWidget* widget, double& x, double& y)
{
    GtkNative* native = gtk_widget_get_native(widget);
    if (!native)
        return false;
    double sx = 0;
    double sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    double wx = 0;
    double wy = 0;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    bool ok = gtk_widget_translate_coordinates(GTK_WIDGET(native), widget, x - sx, y - sy, &wx, &wy);
    G_GNUC_END_IGNORE_DEPRECATIONS
    x = wx;
    y = wy;
    return ok;
}

void onDragBegin(GtkGestureDrag* gesture, double x, double y, gpointer widget)
{
    auto* owner = ownerOf(widget);
    if (!owner)
        return;
    // A click on a web page or a video is the page's, not the tree's.
    if (owner->nativeChildAt(x, y)) {
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
        return;
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    owner->pointerDown(x, y);
}

// Moves are offsets from where the press began; the widget keeps that place itself, so the same
// handlers serve a test that emits the signals.
void onDragUpdate(GtkGestureDrag*, double dx, double dy, gpointer widget)
{
    if (auto* owner = ownerOf(widget))
        owner->pointerDragged(dx, dy);
}

void onDragEnd(GtkGestureDrag*, double dx, double dy, gpointer widget)
{
    if (auto* owner = ownerOf(widget))
        owner->pointerReleased(dx, dy);
}

void onDragCancel(GtkGesture*, GdkEventSequence*, gpointer widget)
{
    if (auto* owner = ownerOf(widget))
        owner->pointerCancelled();
}

void onPinchBegin(GtkGesture* gesture, GdkEventSequence*, gpointer widget)
{
    auto* owner = ownerOf(widget);
    double x = 0;
    double y = 0;
    if (owner && gtk_gesture_get_bounding_box_center(gesture, &x, &y))
        owner->pinchBegan(x, y);
}

void onPinchScale(GtkGestureZoom*, double scale, gpointer widget)
{
    if (auto* owner = ownerOf(widget))
        owner->pinchChanged(scale);
}

void onPinchEnd(GtkGesture*, GdkEventSequence*, gpointer widget)
{
    if (auto* owner = ownerOf(widget))
        owner->pinchEnded();
}

// Where a pointer event happened, in its surface's coordinates. X11's wheel turns come without a
// place: the pointer is where they happened.
bool pointerPosition(GdkEvent* event, double& x, double& y)
{
    if (gdk_event_get_position(event, &x, &y))
        return true;
    // The seat's pointer, not the event's device: that may be one of the devices behind it,
    // which X will not answer for.
    GdkSurface* surface = gdk_event_get_surface(event);
    GdkSeat* seat = surface ? gdk_display_get_default_seat(gdk_surface_get_display(surface)) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    return pointer && gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr);
}

// Touchscreen fingers, each sequence a finger of its own. Taken in the capture phase so the
// pointer gestures do not see the emulated pointer of the first finger as well.
gboolean onLegacyEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer widget)
{
    auto* owner = ownerOf(widget);
    if (!owner)
        return FALSE;
    int phase = 0;
    GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE || type == GDK_MOTION_NOTIFY || type == GDK_SCROLL) {
        // The pointer over a web page or a video: the native keeps the event (false lets it go on
        // to it); the window is only shown it.
        double x = 0;
        double y = 0;
        GtkWidget* self = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
        if (!pointerPosition(event, x, y) || !surfaceToWidget(self, x, y))
            return FALSE;
        bool primary = (type != GDK_BUTTON_PRESS && type != GDK_BUTTON_RELEASE)
            || gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY;
        if (!primary)
            return FALSE;
        // Where the tree draws over a native (the bar over a page that runs under it), the press
        // is the tree's: GTK would give it to the native below, so it is taken here, before the
        // native sees it, and played to the tree until the button is let go.
        if (type == GDK_BUTTON_PRESS && owner->coveredNativeAt(x, y)) {
            owner->beginCoveredPress(x, y);
            return TRUE;
        }
        if (owner->continueCoveredPress(type == GDK_BUTTON_RELEASE, type == GDK_SCROLL, x, y))
            return TRUE;
        if (type == GDK_BUTTON_PRESS)
            owner->observePointerDown(x, y);
        else if (type == GDK_MOTION_NOTIFY)
            owner->observePointerMoved(x, y);
        else if (type == GDK_BUTTON_RELEASE)
            owner->observePointerUp(x, y);
        else if (gdk_scroll_event_is_stop(event) == FALSE)
            owner->observeScroll(x, y);
        return FALSE;
    }
    switch (type) {
    case GDK_TOUCH_BEGIN:
        phase = static_cast<int>(kw::TouchPhase::Began);
        break;
    case GDK_TOUCH_UPDATE:
        phase = static_cast<int>(kw::TouchPhase::Moved);
        break;
    case GDK_TOUCH_END:
        phase = static_cast<int>(kw::TouchPhase::Ended);
        break;
    case GDK_TOUCH_CANCEL:
        phase = static_cast<int>(kw::TouchPhase::Cancelled);
        break;
    default:
        return FALSE;
    }
    double x = 0;
    double y = 0;
    GtkWidget* self = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    if (!gdk_event_get_position(event, &x, &y) || !surfaceToWidget(self, x, y))
        return FALSE;
    if (phase == static_cast<int>(kw::TouchPhase::Began) && owner->nativeChildAt(x, y))
        return FALSE;
    // Sequences are opaque pointers, unique while the finger is down: fingers 1 and up.
    static std::map<GdkEventSequence*, int> fingers;
    static int nextFinger = 1;
    GdkEventSequence* sequence = gdk_event_get_event_sequence(event);
    auto found = fingers.find(sequence);
    if (found == fingers.end()) {
        if (phase != static_cast<int>(kw::TouchPhase::Began))
            return FALSE;
        found = fingers.emplace(sequence, nextFinger++).first;
    }
    int finger = found->second;
    if (phase == static_cast<int>(kw::TouchPhase::Ended) || phase == static_cast<int>(kw::TouchPhase::Cancelled))
        fingers.erase(found);
    owner->touch(finger, x, y, phase);
    return TRUE;
}

// Scroll events carry no position a controller can read reliably (on X11 the current event's
// position is not in the widget's terms), so the pointer's place comes from a motion controller.
void onPointerMotion(GtkEventControllerMotion*, double x, double y, gpointer widget)
{
    if (auto* owner = ownerOf(widget))
        owner->pointerAt(x, y);
}

gboolean onScroll(GtkEventControllerScroll* controller, double dx, double dy, gpointer widget)
{
    auto* owner = ownerOf(widget);
    if (!owner)
        return FALSE;
    bool wheel = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL;
    return owner->scrollAtPointer(dx, dy, wheel);
}

gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer widget)
{
    auto* owner = ownerOf(widget);
    return owner && owner->keyPressed(keyval, state);
}

gboolean onKeyCaptured(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer widget)
{
    auto* owner = ownerOf(widget);
    return owner && owner->keyCaptured(keyval, state);
}

void onCommit(GtkIMContext*, const char* text, gpointer widget)
{
    if (auto* owner = ownerOf(widget))
        owner->textCommitted(text ? text : "");
}

void onPreeditChanged(GtkIMContext* context, gpointer widget)
{
    auto* owner = ownerOf(widget);
    if (!owner)
        return;
    char* text = nullptr;
    gtk_im_context_get_preedit_string(context, &text, nullptr, nullptr);
    owner->preeditChanged(text ? text : "");
    g_free(text);
}

void onPreeditEnd(GtkIMContext*, gpointer widget)
{
    if (auto* owner = ownerOf(widget))
        owner->preeditChanged({});
}

void onFocusEnter(GtkEventControllerFocus*, gpointer widget)
{
    if (auto* owner = ownerOf(widget))
        gtk_im_context_focus_in(owner->inputMethod());
}

void onFocusLeave(GtkEventControllerFocus*, gpointer widget)
{
    if (auto* owner = ownerOf(widget))
        gtk_im_context_focus_out(owner->inputMethod());
}

constexpr int pinchFingerA = 100;
constexpr int pinchFingerB = 101;
// The synthetic fingers of a touchpad pinch start this far apart (points).
constexpr double pinchSpan = 100;
// A wheel notch scrolls this many points, about three rows of text.
constexpr double wheelStep = 40;

} // namespace

namespace kw {

ScreenWidget::ScreenWidget(std::shared_ptr<Window> window)
    : m_window(std::move(window))
    , m_input(std::make_unique<TouchInput>(m_window))
{
    auto* self = static_cast<KwScreenWidget*>(g_object_new(kw_screen_widget_get_type(), nullptr));
    self->owner = this;
    m_widget = GRef<GtkWidget>::adoptFloating(GTK_WIDGET(self));

    m_drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(m_drag), GDK_BUTTON_PRIMARY);
    g_signal_connect_object(m_drag, "drag-begin", G_CALLBACK(onDragBegin), self, GConnectFlags(0));
    g_signal_connect_object(m_drag, "drag-update", G_CALLBACK(onDragUpdate), self, GConnectFlags(0));
    g_signal_connect_object(m_drag, "drag-end", G_CALLBACK(onDragEnd), self, GConnectFlags(0));
    g_signal_connect_object(m_drag, "cancel", G_CALLBACK(onDragCancel), self, GConnectFlags(0));
    gtk_widget_add_controller(m_widget.get(), GTK_EVENT_CONTROLLER(m_drag));

    m_pinch = gtk_gesture_zoom_new();
    g_signal_connect_object(m_pinch, "begin", G_CALLBACK(onPinchBegin), self, GConnectFlags(0));
    g_signal_connect_object(m_pinch, "scale-changed", G_CALLBACK(onPinchScale), self, GConnectFlags(0));
    g_signal_connect_object(m_pinch, "end", G_CALLBACK(onPinchEnd), self, GConnectFlags(0));
    gtk_widget_add_controller(m_widget.get(), GTK_EVENT_CONTROLLER(m_pinch));

    m_legacy = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(m_legacy, GTK_PHASE_CAPTURE);
    g_signal_connect_object(m_legacy, "event", G_CALLBACK(onLegacyEvent), self, GConnectFlags(0));
    gtk_widget_add_controller(m_widget.get(), m_legacy);

    m_motion = gtk_event_controller_motion_new();
    g_signal_connect_object(m_motion, "enter", G_CALLBACK(onPointerMotion), self, GConnectFlags(0));
    g_signal_connect_object(m_motion, "motion", G_CALLBACK(onPointerMotion), self, GConnectFlags(0));
    gtk_widget_add_controller(m_widget.get(), m_motion);

    m_scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_signal_connect_object(m_scroll, "scroll", G_CALLBACK(onScroll), self, GConnectFlags(0));
    gtk_widget_add_controller(m_widget.get(), m_scroll);

    // Typed text goes through an input method, so composed characters and IMEs work.
    m_inputMethod = GRef<GtkIMContext>::adopt(gtk_im_multicontext_new());
    gtk_im_context_set_client_widget(m_inputMethod.get(), m_widget.get());
    m_commit = SignalConnection(m_inputMethod.get(), "commit", G_CALLBACK(onCommit), self);
    m_preeditChanged = SignalConnection(m_inputMethod.get(), "preedit-changed", G_CALLBACK(onPreeditChanged), self);
    m_preeditEnd = SignalConnection(m_inputMethod.get(), "preedit-end", G_CALLBACK(onPreeditEnd), self);
    m_captureKey = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(m_captureKey, GTK_PHASE_CAPTURE);
    g_signal_connect_object(m_captureKey, "key-pressed", G_CALLBACK(onKeyCaptured), self, GConnectFlags(0));
    gtk_widget_add_controller(m_widget.get(), m_captureKey);
    m_key = gtk_event_controller_key_new();
    gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(m_key), m_inputMethod.get());
    g_signal_connect_object(m_key, "key-pressed", G_CALLBACK(onKeyPressed), self, GConnectFlags(0));
    gtk_widget_add_controller(m_widget.get(), m_key);

    m_focus = gtk_event_controller_focus_new();
    g_signal_connect_object(m_focus, "enter", G_CALLBACK(onFocusEnter), self, GConnectFlags(0));
    g_signal_connect_object(m_focus, "leave", G_CALLBACK(onFocusLeave), self, GConnectFlags(0));
    gtk_widget_add_controller(m_widget.get(), m_focus);

    m_requestedSize = m_window->bounds().size;
    // The window may outlive this widget: the destructor takes the handler back.
    m_window->setDisplayRequestHandler([this] { displayRequested(); });
    syncNatives();
}

ScreenWidget::~ScreenWidget()
{
    m_window->setDisplayRequestHandler({});
    m_input->cancelAll();
    reinterpret_cast<KwScreenWidget*>(m_widget.get())->owner = nullptr;
    m_commit.reset();
    m_preeditChanged.reset();
    m_preeditEnd.reset();
    gtk_im_context_set_client_widget(m_inputMethod.get(), nullptr);
    for (const auto& child : m_children) {
        if (gtk_widget_get_parent(child.get()) == m_widget.get())
            gtk_widget_unparent(child.get());
    }
}

void ScreenWidget::setZoom(double zoom)
{
    zoom = std::clamp(zoom, 0.5, 3.0);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    gtk_widget_queue_resize(m_widget.get());
}

void ScreenWidget::displayRequested()
{
    if (m_window->bounds().size != m_requestedSize) {
        m_requestedSize = m_window->bounds().size;
        gtk_widget_queue_resize(m_widget.get());
    }
    syncNatives();
    if (!m_children.empty())
        gtk_widget_queue_allocate(m_widget.get());
    gtk_widget_queue_draw(m_widget.get());
}

void ScreenWidget::collectNatives(View& view, std::size_t& position, bool visible, std::vector<Native>& found) const
{
    std::size_t mine = position++;
    visible = visible && !view.isHidden() && view.alpha() > 0.001;
    if (view.isNativeView() && view.nativeHandle()) {
        Rect frame = view.convertRectTo(view.bounds(), nullptr);
        bool onWindow = frame.intersects(m_window->bounds());
        found.push_back({&view, static_cast<GtkWidget*>(view.nativeHandle()), mine, frame, visible && onWindow});
    }
    for (const auto& subview : view.subviews())
        collectNatives(*subview, position, visible, found);
}

bool ScreenWidget::isChild(GtkWidget* widget) const
{
    return std::any_of(m_children.begin(), m_children.end(), [&](const GRef<GtkWidget>& child) { return child.get() == widget; });
}

void ScreenWidget::syncNatives()
{
    std::vector<Native> found;
    std::size_t position = 0;
    collectNatives(*m_window, position, true, found);
    auto inTree = [&](GtkWidget* widget) {
        return std::any_of(found.begin(), found.end(), [&](const Native& n) { return n.widget == widget; });
    };
    std::erase_if(m_children, [&](const GRef<GtkWidget>& child) {
        if (inTree(child.get()))
            return false;
        if (gtk_widget_get_parent(child.get()) == m_widget.get())
            gtk_widget_unparent(child.get());
        return true;
    });
    for (auto& native : found) {
        if (isChild(native.widget))
            continue;
        // A widget shown somewhere else already is not ours to take.
        if (gtk_widget_get_parent(native.widget))
            continue;
        gtk_widget_set_parent(native.widget, m_widget.get());
        m_children.emplace_back(native.widget);
    }
    std::erase_if(found, [&](const Native& n) { return !isChild(n.widget); });
    for (const auto& native : found) {
        if (gtk_widget_get_child_visible(native.widget) != native.shown)
            gtk_widget_set_child_visible(native.widget, native.shown);
    }
    m_natives = std::move(found);
}

void ScreenWidget::measure(int orientation, int& minimum, int& natural) const
{
    Size size = m_window->bounds().size;
    double points = orientation == GTK_ORIENTATION_HORIZONTAL ? size.width : size.height;
    minimum = natural = static_cast<int>(points * m_zoom + 0.5);
}

void ScreenWidget::allocate(int, int)
{
    m_window->prepareForDisplay();
    // Frames may have moved since the natives were gathered; membership changes wait for syncNatives().
    std::vector<Native> found;
    std::size_t position = 0;
    collectNatives(*m_window, position, true, found);
    auto adopted = [&](const Native& n) { return isChild(n.widget); };
    // A native that came or went during this frame (a page added by an animation's end, which runs
    // just above) may have had its display request answered by this frame's drawing, which leaves
    // nothing dirty for the request to act on: adopt or drop it on the next turn, since GTK does
    // not allow reparenting during allocation.
    bool arrived = std::any_of(found.begin(), found.end(), [&](const Native& n) { return !adopted(n) && !gtk_widget_get_parent(n.widget); });
    bool left = std::any_of(m_children.begin(), m_children.end(), [&](const GRef<GtkWidget>& child) {
        return std::none_of(found.begin(), found.end(), [&](const Native& n) { return n.widget == child.get(); });
    });
    if (arrived || left) {
        postWhileAlive(weak_from_this(), [](ScreenWidget& screen) { screen.displayRequested(); });
    }
    std::erase_if(found, [&](const Native& n) { return !adopted(n); });
    for (const auto& native : found) {
        if (!native.shown || !gtk_widget_get_child_visible(native.widget))
            continue;
        int minimum = 0;
        int natural = 0;
        // GTK wants a child measured before it is given its size.
        gtk_widget_measure(native.widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
        gtk_widget_measure(native.widget, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
        GtkAllocation allocation{
            static_cast<int>(native.frame.minX() * m_zoom + 0.5), static_cast<int>(native.frame.minY() * m_zoom + 0.5),
            std::max(1, static_cast<int>(native.frame.width() * m_zoom + 0.5)),
            std::max(1, static_cast<int>(native.frame.height() * m_zoom + 0.5))};
        gtk_widget_size_allocate(native.widget, &allocation, -1);
    }
    m_natives = std::move(found);
}

void ScreenWidget::snapshot(void* gtkSnapshot)
{
    ++m_snapshots;
    auto* snapshot = static_cast<GtkSnapshot*>(gtkSnapshot);
    m_window->prepareForDisplay();
    graphene_rect_t area;
    graphene_rect_init(&area, 0.f, 0.f, static_cast<float>(gtk_widget_get_width(m_widget.get())),
                       static_cast<float>(gtk_widget_get_height(m_widget.get())));
    // One Cairo node per stretch of the painter order between natives; each native is painted
    // where the tree has it, so views after it in the tree cover it.
    auto drawStretch = [&](std::optional<View::PaintRange> range) {
        cairo_t* cairo = gtk_snapshot_append_cairo(snapshot, &area);
        cairo_scale(cairo, m_zoom, m_zoom);
        GraphicsContext context(cairo);
        if (range)
            m_window->display(context, m_window->bounds(), *range);
        else
            m_window->display(context, m_window->bounds());
        cairo_destroy(cairo);
    };
    std::vector<const Native*> shown;
    for (const auto& native : m_natives) {
        if (native.shown && gtk_widget_get_parent(native.widget) == m_widget.get() && gtk_widget_get_child_visible(native.widget))
            shown.push_back(&native);
    }
    if (shown.empty()) {
        drawStretch(std::nullopt);
        return;
    }
    std::size_t begin = 0;
    for (const Native* native : shown) {
        if (native->position > begin)
            drawStretch(View::PaintRange{begin, native->position});
        gtk_widget_snapshot_child(m_widget.get(), native->widget, snapshot);
        begin = native->position + 1;
    }
    drawStretch(View::PaintRange{begin});
}

void ScreenWidget::pointerDown(double x, double y)
{
    gtk_widget_grab_focus(m_widget.get());
    m_dragStart = {x, y};
    if (!m_input->isFingerDown(0))
        m_input->fingerDown(0, toPoints(x, y));
}

void ScreenWidget::pointerMoved(double x, double y)
{
    if (m_input->isFingerDown(0))
        m_input->fingerMoved(0, toPoints(x, y));
}

void ScreenWidget::pointerUp(double x, double y)
{
    if (m_input->isFingerDown(0))
        m_input->fingerUp(0, toPoints(x, y));
}

void ScreenWidget::pointerDragged(double dx, double dy)
{
    pointerMoved(m_dragStart.x + dx, m_dragStart.y + dy);
}

void ScreenWidget::pointerReleased(double dx, double dy)
{
    pointerUp(m_dragStart.x + dx, m_dragStart.y + dy);
}

void ScreenWidget::pointerCancelled()
{
    if (m_input->isFingerDown(0))
        m_input->cancelAll();
}

void ScreenWidget::touch(int finger, double x, double y, int phase)
{
    auto touchPhase = static_cast<TouchPhase>(phase);
    if (touchPhase == TouchPhase::Began && m_input->isFingerDown(finger))
        return;
    if (touchPhase != TouchPhase::Began && !m_input->isFingerDown(finger))
        return;
    if (touchPhase == TouchPhase::Began)
        gtk_widget_grab_focus(m_widget.get());
    if (touchPhase == TouchPhase::Cancelled) {
        // The toolkit cancels every finger together, as when the window loses the pointer.
        m_input->cancelAll();
        return;
    }
    m_input->apply({{finger, toPoints(x, y), touchPhase}});
}

void ScreenWidget::pinchBegan(double x, double y)
{
    if (m_pinching)
        return;
    m_pinching = true;
    m_pinchCentre = toPoints(x, y);
    Point c = m_pinchCentre;
    m_input->apply({{pinchFingerA, {c.x - pinchSpan / 2, c.y}, TouchPhase::Began},
                    {pinchFingerB, {c.x + pinchSpan / 2, c.y}, TouchPhase::Began}});
}

void ScreenWidget::pinchChanged(double scale)
{
    if (!m_pinching)
        return;
    Point c = m_pinchCentre;
    double half = pinchSpan * scale / 2;
    m_input->apply({{pinchFingerA, {c.x - half, c.y}, TouchPhase::Moved}, {pinchFingerB, {c.x + half, c.y}, TouchPhase::Moved}});
}

void ScreenWidget::pinchEnded()
{
    if (!m_pinching)
        return;
    m_pinching = false;
    std::vector<TouchInput::Change> ends;
    for (int finger : {pinchFingerA, pinchFingerB}) {
        if (m_input->isFingerDown(finger))
            ends.push_back({finger, {}, TouchPhase::Ended});
    }
    // Lifted where they last were: TouchInput keeps each finger's place, so use the centre spread.
    Point c = m_pinchCentre;
    if (!ends.empty()) {
        for (auto& end : ends)
            end.location = {c.x + (end.finger == pinchFingerA ? -pinchSpan / 2 : pinchSpan / 2), c.y};
        m_input->apply(ends);
    }
}

void ScreenWidget::pointerAt(double x, double y)
{
    m_pointer = {x, y};
}

bool ScreenWidget::scrollAtPointer(double dx, double dy, bool wheel)
{
    return m_pointer && scroll(m_pointer->x, m_pointer->y, dx, dy, wheel);
}

bool ScreenWidget::scroll(double x, double y, double dx, double dy, bool wheel)
{
    auto hit = m_window->hitTest(toPoints(x, y));
    View* view = hit.get();
    ScrollView* scrollView = nullptr;
    for (; view && !scrollView; view = view->superview())
        scrollView = dynamic_cast<ScrollView*>(view);
    if (!scrollView)
        return false;
    double step = wheel ? wheelStep : 1 / m_zoom;
    Point offset = scrollView->contentOffset();
    const EdgeInsets& inset = scrollView->contentInset();
    Size content = scrollView->contentSize();
    Size visible = scrollView->bounds().size;
    double maxX = std::max(-inset.left, content.width + inset.right - visible.width);
    double maxY = std::max(-inset.top, content.height + inset.bottom - visible.height);
    Point next{std::clamp(offset.x + dx * step, -inset.left, maxX), std::clamp(offset.y + dy * step, -inset.top, maxY)};
    if (next.x != offset.x || next.y != offset.y)
        scrollView->setContentOffset(next);
    return true;
}

void ScreenWidget::textCommitted(std::string_view text)
{
    if (m_window->firstResponder() && !text.empty())
        m_window->keyboardInsertText(text);
    placeInputMethod();
}

void ScreenWidget::preeditChanged(std::string_view text)
{
    if (Responder* responder = m_window->firstResponder())
        responder->setMarkedText(text);
}

KeyEvent ScreenWidget::keyEvent(unsigned keyval, unsigned modifiers)
{
    KeyEvent event;
    // Shift+Tab arrives as the keyboard's left tab; a shifted letter as its capital.
    if (keyval == GDK_KEY_ISO_Left_Tab)
        keyval = GDK_KEY_Tab;
    const char* name = gdk_keyval_name(gdk_keyval_to_lower(keyval));
    event.name = name ? name : "";
    if (modifiers & GDK_SHIFT_MASK)
        event.modifiers |= KeyModifierShift;
    if (modifiers & GDK_CONTROL_MASK)
        event.modifiers |= KeyModifierControl;
    if (modifiers & GDK_ALT_MASK)
        event.modifiers |= KeyModifierAlt;
    if (modifiers & GDK_SUPER_MASK)
        event.modifiers |= KeyModifierSuper;
    return event;
}

bool ScreenWidget::keyCaptured(unsigned keyval, unsigned modifiers)
{
    KeyEvent event = keyEvent(keyval, modifiers);
    if (gtk_widget_get_focus_child(m_widget.get())) {
        // A page has the keyboard: it keeps its keys, but not the way out of it.
        if (event.is("Escape"))
            return m_window->sendCommand(KeyCommand::Cancel);
        if (event.is("Left", KeyModifierAlt))
            return m_window->sendCommand(KeyCommand::Back);
        if (event.is("r", KeyModifierControl) || event.is("F5"))
            return m_window->sendCommand(KeyCommand::Refresh);
        return false;
    }
    if (m_window->firstResponder())
        return false;
    bool used = m_window->sendKeyEvent(event);
    placeInputMethod();
    return used;
}

bool ScreenWidget::keyPressed(unsigned keyval, unsigned modifiers)
{
    // Without text being edited, the capture phase had the key already.
    if (!m_window->firstResponder())
        return false;
    bool used = m_window->sendKeyEvent(keyEvent(keyval, modifiers));
    placeInputMethod();
    return used;
}

void ScreenWidget::placeInputMethod()
{
    Responder* responder = m_window->firstResponder();
    auto caret = responder ? responder->caretRectInWindow() : std::nullopt;
    if (!caret)
        return;
    GdkRectangle area{int(caret->x() * m_zoom), int(caret->y() * m_zoom), std::max(1, int(caret->width() * m_zoom)),
                      std::max(1, int(caret->height() * m_zoom))};
    gtk_im_context_set_cursor_location(m_inputMethod.get(), &area);
}

bool ScreenWidget::nativeChildAt(double x, double y) const
{
    GtkWidget* picked = gtk_widget_pick(m_widget.get(), x, y, GTK_PICK_DEFAULT);
    if (!picked || picked == m_widget.get())
        return false;
    // GTK picks natives by their allocation alone; the tree may draw over one.
    auto hit = m_window->hitTest(toPoints(x, y), nullptr);
    return !hit || hit->isNativeView();
}

bool ScreenWidget::coveredNativeAt(double x, double y) const
{
    GtkWidget* picked = gtk_widget_pick(m_widget.get(), x, y, GTK_PICK_DEFAULT);
    return picked && picked != m_widget.get() && !nativeChildAt(x, y);
}

void ScreenWidget::beginCoveredPress(double x, double y)
{
    m_coveredPress = true;
    pointerDown(x, y);
}

bool ScreenWidget::continueCoveredPress(bool released, bool scroll, double x, double y)
{
    if (!m_coveredPress || scroll)
        return false;
    if (released) {
        m_coveredPress = false;
        pointerUp(x, y);
    } else {
        pointerMoved(x, y);
    }
    return true;
}

namespace {

double loopSeconds()
{
    return std::chrono::duration<double>(RunLoop::main()->now().time_since_epoch()).count();
}

} // namespace

std::shared_ptr<Touch> ScreenWidget::observedTouch(Point location, double now) const
{
    auto touch = std::make_shared<Touch>();
    touch->setLocation(location);
    touch->setWindow(m_window.get());
    touch->setView(m_window->hitTest(location, nullptr));
    touch->setPhase(TouchPhase::Began);
    touch->setTimestamp(now);
    return touch;
}

void ScreenWidget::observePointerDown(double x, double y)
{
    if (m_observed || !nativeChildAt(x, y))
        return;
    Point location = toPoints(x, y);
    double now = loopSeconds();
    auto touch = observedTouch(location, now);
    // Tap counts as the tree's touches have them.
    bool again = m_lastObservedTapTime >= 0 && now - m_lastObservedTapTime <= TouchInput::multipleTapInterval
        && m_lastObservedTap.distanceTo(location) <= TouchInput::multipleTapDistance;
    touch->setTapCount(again ? m_lastObservedTapCount + 1 : 1);
    m_observed = touch;
    m_observedStart = location;
    m_window->observeEvent(Event({touch}, now));
}

void ScreenWidget::observePointerMoved(double x, double y)
{
    if (!m_observed)
        return;
    auto touch = m_observed;
    double now = loopSeconds();
    touch->moveTo(toPoints(x, y));
    touch->setPhase(TouchPhase::Moved);
    touch->setTimestamp(now);
    m_window->observeEvent(Event({touch}, now));
}

void ScreenWidget::observePointerUp(double x, double y)
{
    if (!m_observed)
        return;
    auto touch = std::move(m_observed);
    m_observed.reset();
    double now = loopSeconds();
    touch->moveTo(toPoints(x, y));
    touch->setPhase(TouchPhase::Ended);
    touch->setTimestamp(now);
    m_lastObservedTapTime = now;
    m_lastObservedTap = touch->location();
    bool stayed = m_observedStart.distanceTo(touch->location()) <= TouchInput::multipleTapDistance;
    m_lastObservedTapCount = stayed ? touch->tapCount() : 0;
    m_window->observeEvent(Event({touch}, now));
}

void ScreenWidget::observeScroll(double x, double y)
{
    // A press in progress is the gesture being watched; the wheel under it says nothing more.
    if (m_observed || !nativeChildAt(x, y))
        return;
    Point location = toPoints(x, y);
    double now = loopSeconds();
    auto touch = observedTouch(location, now);
    // No tap count: a scroll is never a tap, and it goes nowhere, so it is no swipe either.
    touch->setTapCount(0);
    m_window->observeEvent(Event({touch}, now));
    touch->setPhase(TouchPhase::Ended);
    m_window->observeEvent(Event({touch}, now));
}

} // namespace kw
