#include "platform/gtk/GtkPlatform.h"

#include "platform/device/Reachability.h"
#include "platform/device/SystemURLOpener.h"
#include "platform/gtk/DesktopWindow.h"
#include "platform/gtk/GtkMoviePlayer.h"
#include "platform/gtk/GtkRunLoop.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/gtk/ScreenWidget.h"
#include "platform/net/HTTPAnalytics.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowAlertPresenter.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace kw {

std::shared_ptr<Platform> createGtkPlatform()
{
    return std::make_shared<Platform>(Platform::Facilities{
        std::make_shared<GtkRunLoop>(),
        createReachability(),
        std::make_shared<WindowAlertPresenter>(),
        std::make_shared<SystemURLOpener>(),
        createGtkWebViewProvider(),
        createGtkMoviePlayerProvider(),
        std::make_shared<HTTPAnalytics>(),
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
        if (isOpen())
            m_run.desktop->screen().textCommitted(text);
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
    void down(Point location)
    {
        if (isOpen())
            m_run.desktop->screen().pointerDown(pixels(location).x, pixels(location).y);
    }
    void move(Point location)
    {
        if (isOpen())
            m_run.desktop->screen().pointerMoved(pixels(location).x, pixels(location).y);
    }
    void up(Point location)
    {
        if (isOpen())
            m_run.desktop->screen().pointerUp(pixels(location).x, pixels(location).y);
    }

    Run& m_run;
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
    g_signal_connect(run->desktop->gtkWindow(), "close-request", G_CALLBACK(+[](GtkWindow*, gpointer owner) -> gboolean {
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
    // Not unique: several apps (bundles) may run side by side, and no session bus is needed.
    GtkApplication* application = gtk_application_new("org.kitewing.App", G_APPLICATION_NON_UNIQUE);
    Run run;
    run.spec = &spec;
    run.application = application;
    gulong activate = g_signal_connect(application, "activate", G_CALLBACK(onActivate), &run);
    int status = g_application_run(G_APPLICATION(application), 0, nullptr);
    g_signal_handler_disconnect(application, activate);
    if (run.desktop)
        g_signal_handlers_disconnect_by_data(run.desktop->gtkWindow(), &run);
    // The app ends before its window goes: it may still save what it shows.
    if (spec.didClose && run.window)
        spec.didClose();
    Animation::finishAll();
    if (run.window)
        run.window->setRootViewController(nullptr);
    run.desktop.reset();
    run.window.reset();
    Application::shared().reset();
    g_object_unref(application);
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
