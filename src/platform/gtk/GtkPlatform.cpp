#include "platform/gtk/GtkPlatform.h"

#include "platform/device/Reachability.h"
#include "platform/device/SystemURLOpener.h"
#include "platform/gtk/DesktopWindow.h"
#include "platform/gtk/GtkMoviePlayer.h"
#include "platform/gtk/GtkRunLoop.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowAlertPresenter.h"

#include <gtk/gtk.h>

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
    });
}

bool openDesktopDisplay()
{
    static const bool opened = gtk_init_check();
    return opened;
}

namespace {

struct Run {
    std::string title;
    const std::function<std::shared_ptr<ViewController>()>* makeRootController = nullptr;
    std::shared_ptr<Window> window;
    std::unique_ptr<DesktopWindow> desktop;
    std::optional<std::filesystem::path> picture;
    bool pictureFailed = false;
};

void onActivate(GtkApplication* application, gpointer data)
{
    auto* run = static_cast<Run*>(data);
    if (run->desktop) {
        run->desktop->present();
        return;
    }
    run->window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    run->window->setRootViewController((*run->makeRootController)());
    run->desktop = std::make_unique<DesktopWindow>(run->window, run->title, application);
    run->desktop->present();
    if (run->picture) {
        run->desktop->capturePNG(*run->picture, [run, application](bool written) {
            run->pictureFailed = !written;
            g_application_quit(G_APPLICATION(application));
        });
    }
}

} // namespace

int runDesktopWindow(const std::string& title, const std::function<std::shared_ptr<ViewController>()>& makeRootController,
                     const std::optional<std::filesystem::path>& picture)
{
    Application::shared().reset();
    Run run{title, &makeRootController, nullptr, nullptr, picture};
    // Not unique: several apps (bundles) may run side by side, and no session bus is needed.
    GtkApplication* application = gtk_application_new("org.kitewing.App", G_APPLICATION_NON_UNIQUE);
    gulong activate = g_signal_connect(application, "activate", G_CALLBACK(onActivate), &run);
    int status = g_application_run(G_APPLICATION(application), 0, nullptr);
    g_signal_handler_disconnect(application, activate);
    Animation::finishAll();
    if (run.window)
        run.window->setRootViewController(nullptr);
    run.desktop.reset();
    run.window.reset();
    Application::shared().reset();
    g_object_unref(application);
    return run.pictureFailed ? 1 : status;
}

} // namespace kw
