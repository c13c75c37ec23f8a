#include "platform/gtk/GtkPlatform.h"

#include "platform/device/Reachability.h"
#include "platform/device/SystemMailComposer.h"
#include "platform/device/SystemURLOpener.h"
#include "platform/gtk/DesktopNoise.h"
#include "platform/gtk/DesktopWindow.h"
#include "platform/gtk/GtkClipboard.h"
#include "platform/gtk/GtkMoviePlayer.h"
#include "platform/gtk/GtkRunLoop.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/gtk/SignalConnection.h"
#include "platform/gtk/ScreenWidget.h"
#include "platform/net/HTTPAnalytics.h"
#include "platform/ui/alerts/WindowAlertPresenter.h"
#include "platform/ui/containers/ViewController.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Window.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>
#endif

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kw {

std::shared_ptr<Platform> createGtkPlatform()
{
    auto urlOpener = std::make_shared<SystemURLOpener>();
    return std::make_shared<Platform>(Platform::Facilities{
        std::make_shared<GtkRunLoop>(),
        createReachability(),
        std::make_shared<WindowAlertPresenter>(),
        urlOpener,
        createGtkWebViewProvider(),
        createGtkMoviePlayerProvider(),
        std::make_shared<HTTPAnalytics>(),
        std::make_shared<SystemMailComposer>(urlOpener),
        std::make_shared<GtkClipboard>(),
    });
}

bool openDesktopDisplay()
{
    static const bool opened = gtk_init_check();
    return opened;
}

namespace {

struct Run {
    const DesktopRun* spec = nullptr;
    GtkApplication* application = nullptr;
    std::shared_ptr<Window> window;
    std::unique_ptr<DesktopWindow> desktop;
    // The window's close button, which points here.
    SignalConnection closeRequest;
    bool pictureFailed = false;
    bool closed = false;
    std::optional<int> scriptStatus;
};

// Runs the main loop until `done` says so, the window has closed, or `seconds` have passed.
void runLoopUntil(const Run& run, const std::function<bool()>& done, double seconds)
{
    auto timedOut = std::make_shared<bool>(false);
    guint timer = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max(0.0, seconds) * 1000),
        [](gpointer data) -> gboolean {
            **static_cast<std::shared_ptr<bool>*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<bool>(timedOut), [](gpointer data) { delete static_cast<std::shared_ptr<bool>*>(data); });
    while (!*timedOut && !run.closed && !done())
        g_main_context_iteration(nullptr, TRUE);
    if (!*timedOut)
        g_source_remove(timer);
}

class Control final : public DesktopControl {
public:
    explicit Control(Run& run)
        : m_run(run)
    {
    }

    void tap(Point location) override
    {
        down(location);
        wait(0.05);
        up(location);
    }

    void drag(Point from, Point to, double seconds) override
    {
        down(from);
        int steps = std::max(1, static_cast<int>(std::lround(seconds * 60)));
        for (int i = 1; i <= steps && isOpen(); ++i) {
            wait(seconds / steps);
            double t = static_cast<double>(i) / steps;
            move(from + (to - from) * t);
        }
        up(to);
    }

    void wait(double seconds) override
    {
        runLoopUntil(m_run, [] { return false; }, seconds);
    }

    void rotate(InterfaceOrientation orientation) override
    {
        if (isOpen())
            Application::shared().setDeviceOrientation(orientation);
    }

    void type(std::string_view text) override
    {
        if (!isOpen())
            return;
        // A field of a web page (a service's sign-in form) has the keyboard when the focus sits
        // in a native: its keys come through the display server, as a user's do.
        if (focusInNative() && serverKeys(text))
            return;
        m_run.desktop->screen().textCommitted(text);
    }

    void key(const KeyEvent& key) override
    {
        if (!isOpen() || serverKey(key))
            return;
        // No display server to press it through: the screen's own handlers, as GTK would call
        // them (the window's shortcuts are then not heard).
        guint keyval = gdk_keyval_from_name(key.name.c_str());
        if (keyval == GDK_KEY_VoidSymbol)
            return;
        guint state = 0;
        if (key.modifiers & KeyModifierShift)
            state |= GDK_SHIFT_MASK;
        if (key.modifiers & KeyModifierControl)
            state |= GDK_CONTROL_MASK;
        if (key.modifiers & KeyModifierAlt)
            state |= GDK_ALT_MASK;
        auto& screen = m_run.desktop->screen();
        if (!screen.keyCaptured(keyval, state))
            screen.keyPressed(keyval, state);
    }

    bool writeScreenPNG(const std::filesystem::path& path) override
    {
        if (!isOpen())
            return false;
        // Shared with the capture: a picture still pending when the window closes answers nobody.
        auto written = std::make_shared<std::optional<bool>>();
        m_run.desktop->capturePNG(path, [written](bool ok) { *written = ok; }, DesktopWindow::CaptureArea::Screen);
        runLoopUntil(m_run, [&] { return written->has_value(); }, 10);
        return written->value_or(false);
    }

    bool isOpen() const override { return !m_run.closed && m_run.desktop; }

private:
    Point pixels(Point location) const
    {
        double zoom = m_run.desktop->screen().zoom();
        return {location.x * zoom, location.y * zoom};
    }
    // A web page or a video owns its part of the window: the tree's pointer entry points never
    // reach it, so a press that starts there is played through the display server as a real
    // pointer, the way a user's press comes (the page follows its links, the window watches).
    // So is a press on the tree where it draws over a native (the bar over a page running under
    // it), which the window must take from the native.
    void down(Point location)
    {
        if (!isOpen())
            return;
        Point at = pixels(location);
        auto& screen = m_run.desktop->screen();
        bool overNative = screen.nativeChildAt(at.x, at.y) || screen.coveredNativeAt(at.x, at.y);
        m_serverPointer = overNative && serverPointer(at, ServerPointer::Press);
        if (!m_serverPointer)
            m_run.desktop->screen().pointerDown(at.x, at.y);
    }
    void move(Point location)
    {
        if (!isOpen())
            return;
        Point at = pixels(location);
        if (!m_serverPointer || !serverPointer(at, ServerPointer::Move))
            m_run.desktop->screen().pointerMoved(at.x, at.y);
    }
    void up(Point location)
    {
        if (!isOpen())
            return;
        Point at = pixels(location);
        if (!m_serverPointer || !serverPointer(at, ServerPointer::Release))
            m_run.desktop->screen().pointerUp(at.x, at.y);
        m_serverPointer = false;
    }

    bool focusInNative() const
    {
        GtkWidget* screen = m_run.desktop->screen().widget();
        GtkRoot* root = gtk_widget_get_root(screen);
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        return focus && focus != screen && gtk_widget_is_ancestor(focus, screen);
    }

#ifdef GDK_WINDOWING_X11
    // The window's X11 surface and its display, where the display has the XTest extension that
    // plays input as the server's own; nothing otherwise (another windowing system, no XTest).
    std::pair<Display*, GdkSurface*> xtestSurface() const
    {
        GtkNative* native = gtk_widget_get_native(m_run.desktop->screen().widget());
        GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
        if (!surface || !GDK_IS_X11_SURFACE(surface))
            return {nullptr, nullptr};
        Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
            return {nullptr, nullptr};
        return {display, surface};
    }
#endif

    // Types `text` as key presses of the X server's keyboard (XTest), with Shift where the
    // keyboard map puts a character on the shifted level; false where that cannot be done, or for
    // a character the map has no key for (nothing is typed then).
    bool serverKeys(std::string_view text)
    {
#ifdef GDK_WINDOWING_X11
        auto [display, surface] = xtestSurface();
        if (!display)
            return false;
        struct Key {
            KeyCode code;
            bool shift;
        };
        std::vector<Key> keys;
        for (unsigned char c : text) {
            // Latin-1 characters are their own keysyms; the steps type plain ASCII.
            if (c < 0x20 || c > 0x7e)
                return false;
            KeySym symbol = c;
            KeyCode code = XKeysymToKeycode(display, symbol);
            if (!code)
                return false;
            bool shift = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
            keys.push_back({code, shift});
        }
        takeServerFocus(display, surface);
        KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
        for (const Key& key : keys) {
            if (key.shift)
                XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
            XTestFakeKeyEvent(display, key.code, True, CurrentTime);
            XTestFakeKeyEvent(display, key.code, False, CurrentTime);
            if (key.shift)
                XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
            XFlush(display);
            wait(0.01);
        }
        return true;
#else
        (void)text;
        return false;
#endif
    }

#ifdef GDK_WINDOWING_X11
    // Keys go to the display's input focus: without a window manager (Xvfb) nobody gives it to
    // the window, so take it as a window manager would on a click.
    void takeServerFocus(Display* display, GdkSurface* surface)
    {
        ::Window focused = 0;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        ::Window own = gdk_x11_surface_get_xid(surface);
        if (focused != own) {
            XSetInputFocus(display, own, RevertToParent, CurrentTime);
            XFlush(display);
            wait(0.05);
        }
    }
#endif

    // Presses `key` with its modifiers on the X server's keyboard (XTest); false where that
    // cannot be done or the keyboard map has no such key.
    bool serverKey(const KeyEvent& key)
    {
#ifdef GDK_WINDOWING_X11
        // Named, not a structured binding: the lambda below uses the display, and a structured
        // binding cannot be captured before C++20's later compilers.
        auto server = xtestSurface();
        Display* display = server.first;
        GdkSurface* surface = server.second;
        if (!display)
            return false;
        KeySym symbol = XStringToKeysym(key.name.c_str());
        KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (!code)
            return false;
        std::vector<KeyCode> held;
        auto hold = [&](std::uint32_t modifier, KeySym modifierSymbol) {
            if (key.modifiers & modifier) {
                if (KeyCode modifierCode = XKeysymToKeycode(display, modifierSymbol))
                    held.push_back(modifierCode);
            }
        };
        hold(KeyModifierControl, XK_Control_L);
        hold(KeyModifierAlt, XK_Alt_L);
        hold(KeyModifierSuper, XK_Super_L);
        // A symbol on the shifted level of its key (plus, a capital) needs Shift too.
        bool shifted = (key.modifiers & KeyModifierShift) || XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
        if (shifted) {
            if (KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L))
                held.push_back(shiftCode);
        }
        takeServerFocus(display, surface);
        for (KeyCode modifier : held)
            XTestFakeKeyEvent(display, modifier, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            XTestFakeKeyEvent(display, *it, False, CurrentTime);
        XFlush(display);
        wait(0.05);
        return true;
#else
        (void)key;
        return false;
#endif
    }

    enum class ServerPointer { Press, Move, Release };

    // Moves the X server's pointer to `at` (screen widget pixels) and presses, moves or releases
    // its first button there, through the XTest extension; false where that cannot be done (not
    // an X11 display, no XTest).
    bool serverPointer(Point at, ServerPointer what)
    {
#ifdef GDK_WINDOWING_X11
        auto [display, surface] = xtestSurface();
        if (!display)
            return false;
        GtkWidget* widget = m_run.desktop->screen().widget();
        GtkNative* native = gtk_widget_get_native(widget);
        graphene_point_t inWidget;
        graphene_point_init(&inWidget, static_cast<float>(at.x), static_cast<float>(at.y));
        graphene_point_t inNative;
        if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &inWidget, &inNative))
            return false;
        double surfaceX = 0;
        double surfaceY = 0;
        gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
        ::Window child = 0;
        int rootX = 0;
        int rootY = 0;
        ::Window root = DefaultRootWindow(display);
        XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), root, static_cast<int>(std::lround(inNative.x + surfaceX)),
                              static_cast<int>(std::lround(inNative.y + surfaceY)), &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        if (what != ServerPointer::Move)
            XTestFakeButtonEvent(display, 1, what == ServerPointer::Press, CurrentTime);
        XFlush(display);
        return true;
#else
        (void)at;
        (void)what;
        return false;
#endif
    }

    Run& m_run;
    bool m_serverPointer = false;
};

void onActivate(GtkApplication* application, gpointer data)
{
    auto* run = static_cast<Run*>(data);
    if (run->desktop) {
        run->desktop->present();
        return;
    }
    run->window = run->spec->makeWindow();
    run->desktop = std::make_unique<DesktopWindow>(run->window, run->spec->title, application);
    run->closeRequest = SignalConnection(run->desktop->gtkWindow(), "close-request", G_CALLBACK(+[](GtkWindow*, gpointer owner) -> gboolean {
        static_cast<Run*>(owner)->closed = true;
        return FALSE;
    }), run);
    run->desktop->present();
    if (run->spec->picture) {
        run->desktop->capturePNG(*run->spec->picture, [run, application](bool written) {
            run->pictureFailed = !written;
            g_application_quit(G_APPLICATION(application));
        });
    } else if (run->spec->script) {
        // Played from the main loop, once the window is on its way to the screen.
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer owner) -> gboolean {
            auto* me = static_cast<Run*>(owner);
            Control control(*me);
            me->scriptStatus = me->spec->script(control);
            g_application_quit(G_APPLICATION(me->application));
            return G_SOURCE_REMOVE;
        }, run, nullptr);
    }
}

} // namespace

int runDesktopWindow(const DesktopRun& spec)
{
    Application::shared().reset();
    quietDesktopLibraries();
    // Not unique: several apps (bundles) may run side by side, and no session bus is needed.
    auto application = GRef<GtkApplication>::adopt(gtk_application_new("org.kitewing.App", G_APPLICATION_NON_UNIQUE));
    Run run;
    run.spec = &spec;
    run.application = application.get();
    SignalConnection activate(application.get(), "activate", G_CALLBACK(onActivate), &run);
    int status = g_application_run(G_APPLICATION(application.get()), 0, nullptr);
    activate.reset();
    run.closeRequest.reset();
    // The app ends before its window goes: it may still save what it shows.
    if (spec.didClose && run.window)
        spec.didClose();
    Animation::finishAll();
    if (run.window)
        run.window->setRootViewController(nullptr);
    run.desktop.reset();
    run.window.reset();
    Application::shared().reset();
    if (run.pictureFailed)
        return 1;
    return run.scriptStatus.value_or(status);
}

int runDesktopWindow(const std::string& title, const std::function<std::shared_ptr<ViewController>()>& makeRootController,
                     const std::optional<std::filesystem::path>& picture)
{
    DesktopRun spec;
    spec.title = title;
    spec.makeWindow = [&makeRootController] {
        auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
        window->setRootViewController(makeRootController());
        return window;
    };
    spec.picture = picture;
    return runDesktopWindow(spec);
}

} // namespace kw
