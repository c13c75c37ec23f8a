// The desktop app beside bare GTK and WebKitGTK, one process per figure:
//
//   kitewing-desktop-bench first-frame bare|app
//       prints the milliseconds from main() to the window's first painted frame, then exits:
//       a bare GtkWindow of the phone's size, or the app's window showing the demo screen.
//   kitewing-desktop-bench web-memory bare|app FILE.html
//       shows the page in a phone-sized window (a bare WebKitWebView, or the app's window with a
//       toolkit web view), waits until it has loaded and settled, then prints the resident
//       memory of this process and every process it started, in KiB.
//
// bench/desktop-figures runs each several times, side by side, and prints the ratios.
#include "cli/DemoScreen.h"
#include "platform/Platform.h"
#include "platform/gtk/DesktopWindow.h"
#include "platform/gtk/GtkPlatform.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtk/gtk.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <webkit/webkit.h>

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point started;

void onFirstPaint(GdkFrameClock* clock, gpointer)
{
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::printf("%.1f\n", ms);
    std::fflush(stdout);
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(onFirstPaint), nullptr);
    std::_Exit(0);
}

void exitAtFirstPaint(GtkWidget* window)
{
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint", G_CALLBACK(onFirstPaint), nullptr);
                     }),
                     nullptr);
}

// Resident memory of this process and its descendants, in KiB.
long treeResidentKiB()
{
    std::map<int, int> parents;
    std::map<int, long> resident;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream status("/proc/" + std::string(entry->d_name) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("PPid:", 0) == 0)
                parents[pid] = std::atoi(line.c_str() + 5);
            else if (line.rfind("VmRSS:", 0) == 0)
                resident[pid] = std::atol(line.c_str() + 6);
        }
    }
    closedir(proc);
    std::set<int> tree{getpid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (auto [pid, parent] : parents) {
            if (tree.count(parent) && tree.insert(pid).second)
                grew = true;
        }
    }
    long total = 0;
    for (int pid : tree)
        total += resident[pid];
    return total;
}

void reportMemorySoon()
{
    // Let the web process finish painting and settle before reading.
    g_timeout_add(1500, +[](gpointer) -> gboolean {
        std::printf("%ld\n", treeResidentKiB());
        std::fflush(stdout);
        std::_Exit(0);
    }, nullptr);
}

class PageScreen : public kw::ViewController, public kw::WebViewDelegate {
public:
    explicit PageScreen(std::string html)
        : m_html(std::move(html))
    {
    }
    void viewDidLoad() override
    {
        m_web = std::make_shared<kw::WebView>(view()->bounds());
        m_web->setAutoresizingMask(kw::AutoresizingFlexibleWidth | kw::AutoresizingFlexibleHeight);
        m_web->setDelegate(std::dynamic_pointer_cast<kw::WebViewDelegate>(shared_from_this()));
        view()->addSubview(m_web);
        m_web->loadHTMLString(m_html, std::string("file:///"));
    }
    void webViewDidFinishLoad(kw::WebView&) override { reportMemorySoon(); }

private:
    std::string m_html;
    std::shared_ptr<kw::WebView> m_web;
};

std::string readFile(const char* path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int usage()
{
    std::fprintf(stderr, "usage: kitewing-desktop-bench first-frame bare|app\n"
                         "       kitewing-desktop-bench web-memory bare|app FILE.html\n");
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    started = Clock::now();
    if (argc < 3)
        return usage();
    std::string what = argv[1];
    bool app = std::strcmp(argv[2], "app") == 0;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "kitewing-desktop-bench: no display\n");
        return 1;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);

    if (what == "first-frame") {
        if (app) {
            kw::Platform::install(kw::createGtkPlatform());
            auto window = std::make_shared<kw::Window>(kw::Rect{0, 0, 320, 480});
            window->makeKeyAndVisible();
            window->setRootViewController(kw::makeDemoScreen());
            static kw::DesktopWindow desktop(window, "kitewing");
            exitAtFirstPaint(desktop.gtkWindow());
            desktop.present();
        } else {
            GtkWidget* window = gtk_window_new();
            gtk_window_set_default_size(GTK_WINDOW(window), 320, 480);
            exitAtFirstPaint(window);
            gtk_window_present(GTK_WINDOW(window));
        }
    } else if (what == "web-memory" && argc >= 4) {
        std::string html = readFile(argv[3]);
        if (app) {
            kw::Platform::install(kw::createGtkPlatform());
            auto window = std::make_shared<kw::Window>(kw::Rect{0, 0, 320, 480});
            window->makeKeyAndVisible();
            window->setRootViewController(std::make_shared<PageScreen>(html));
            static kw::DesktopWindow desktop(window, "kitewing");
            desktop.present();
        } else {
            GtkWidget* window = gtk_window_new();
            gtk_window_set_default_size(GTK_WINDOW(window), 320, 480);
            GtkWidget* web = webkit_web_view_new();
            gtk_window_set_child(GTK_WINDOW(window), web);
            g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                                 if (event == WEBKIT_LOAD_FINISHED)
                                     reportMemorySoon();
                             }),
                             nullptr);
            webkit_web_view_load_html(WEBKIT_WEB_VIEW(web), html.c_str(), "file:///");
            gtk_window_present(GTK_WINDOW(window));
        }
    } else {
        return usage();
    }
    g_main_loop_run(loop);
    return 0;
}
