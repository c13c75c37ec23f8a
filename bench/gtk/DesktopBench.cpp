// The desktop app beside bare GTK and WebKitGTK, one process per figure:
//
//   kitewing-desktop-bench first-frame bare|app
//       prints the milliseconds from main() to the window's first painted frame, then exits:
//       a bare GtkWindow of the phone's size, or the app's window showing the demo screen.
//   kitewing-desktop-bench web-memory bare|app FILE.html
//       shows the page in a phone-sized window (a bare WebKitWebView, or the app's window with a
//       toolkit web view), waits until it has loaded and settled, then prints the resident
//       memory of this process and every process it started, in KiB.
//   kitewing-desktop-bench entry-open bare|app BUNDLE FEED.xml
//       prints the milliseconds from opening the feed's first entry to its page's finished load:
//       the app's entry screen pushed onto the bundle's first tab, or the same filled page loaded
//       into a bare WebKitWebView.
//   kitewing-desktop-bench entry-memory bare|app BUNDLE FEED.xml [URL]
//       the resident memory (KiB, all processes) once the entry page has loaded and settled: a bare
//       WebKitWebView showing it, or the app with its entry screen open and the in-app browser pushed
//       over it showing URL (the entry's link when none is given).
//
// bench/desktop-figures and bench/entry-figures run each several times, side by side, and print
// the ratios.
#include "app/GlobalVariables.h"
#include "cli/DemoScreen.h"
#include "feed/model/Entry.h"
#include "feed/model/Feed.h"
#include "feed/model/Link.h"
#include "feed/parse/FeedDecoding.h"
#include "platform/Platform.h"
#include "platform/foundation/Paths.h"
#include "platform/gtk/DesktopWindow.h"
#include "platform/gtk/GtkPlatform.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/containers/ViewController.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/web/WebView.h"
#include "screens/browser/WebpageViewController.h"
#include "screens/common/SnoopWindow.h"
#include "screens/entry/EntryPage.h"
#include "screens/entry/EntryViewController.h"
#include "shell/AppLauncher.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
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

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::shared_ptr<kw::Feed> readFeed(const char* path)
{
    std::string body = readFile(path);
    return kw::parseFeedBody({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
}

// The app opened on the bundle, launched, in its desktop window; nothing when it cannot be.
std::unique_ptr<kw::AppLauncher> launchApp(const char* bundle)
{
    auto data = std::filesystem::temp_directory_path() / ("kitewing-bench-" + std::to_string(getpid()));
    auto opened = kw::AppLauncher::open(bundle, data);
    if (!opened) {
        std::fprintf(stderr, "kitewing-desktop-bench: %s\n", opened.error().c_str());
        return nullptr;
    }
    auto launcher = std::move(opened).value();
    launcher->launch();
    static std::unique_ptr<kw::DesktopWindow> desktop;
    desktop = std::make_unique<kw::DesktopWindow>(std::static_pointer_cast<kw::Window>(launcher->window()), "kitewing");
    desktop->present();
    return launcher;
}

kw::NavigationController* firstTab(kw::AppLauncher& launcher)
{
    auto* tabs = launcher.tabBarController();
    auto* selected = tabs ? tabs->selectedViewController() : nullptr;
    return selected ? selected->asNavigationController() : nullptr;
}

// The entry screen telling when its page has loaded.
class TimedEntry : public kw::EntryViewController {
public:
    using EntryViewController::EntryViewController;
    std::function<void()> loaded;
    void webViewDidFinishLoad(kw::WebView& view) override
    {
        EntryViewController::webViewDidFinishLoad(view);
        if (auto done = std::move(loaded))
            done();
    }
};

// Runs `then` once the in-app browser has finished loading `url`.
void whenBrowserLoaded(std::string url, std::function<void()> then)
{
    struct Wait {
        std::string url;
        std::function<void()> then;
    };
    g_timeout_add(20, +[](gpointer data) -> gboolean {
        auto* wait = static_cast<Wait*>(data);
        auto browser = kw::WebpageViewController::shared();
        auto& page = browser ? browser->webpageView() : nullptr;
        if (!page || page->isLoading() || page->url() != wait->url)
            return G_SOURCE_CONTINUE;
        wait->then();
        delete wait;
        return G_SOURCE_REMOVE;
    }, new Wait{std::move(url), std::move(then)});
}

// The entry page opened in the app (entry-open app, entry-memory app).
int openEntryInApp(const char* bundle, const std::shared_ptr<kw::Feed>& feed, bool memory, std::string browse)
{
    static auto launcher = launchApp(bundle);
    if (!launcher)
        return 1;
    auto* navigation = firstTab(*launcher);
    if (!navigation || feed->entryCount() == 0) {
        std::fprintf(stderr, "kitewing-desktop-bench: the bundle's first tab has no stack, or the feed no entries\n");
        return 1;
    }
    struct Open {
        kw::NavigationController* navigation;
        std::shared_ptr<kw::Feed> feed;
        bool memory;
        std::string browse;
    };
    g_timeout_add(300, +[](gpointer data) -> gboolean {
        std::unique_ptr<Open> open(static_cast<Open*>(data));
        auto start = Clock::now();
        auto entry = std::make_shared<TimedEntry>(open->feed, 0, false);
        std::weak_ptr<TimedEntry> weak = entry;
        entry->loaded = [start, measureMemory = open->memory, address = open->browse, weak] {
            if (!measureMemory) {
                std::printf("%.1f\n", msSince(start));
                std::fflush(stdout);
                std::_Exit(0);
            }
            auto screen = weak.lock();
            const auto& links = screen->entry()->links();
            std::string url = !address.empty() ? address : (links && !links->empty() ? links->front()->href().value_or("") : "");
            screen->gotoWebpageView(url);
            whenBrowserLoaded(url, [] { reportMemorySoon(); });
        };
        open->navigation->pushViewController(entry, false);
        return G_SOURCE_REMOVE;
    }, new Open{navigation, feed, memory, std::move(browse)});
    return 0;
}

// The same page in a bare WebKitWebView (entry-open bare, entry-memory bare).
int openEntryBare(const char* bundle, const std::shared_ptr<kw::Feed>& feed, bool memory)
{
    // The bundle's configuration and resources, as the app reads them, without the app.
    auto data = std::filesystem::temp_directory_path() / ("kitewing-bench-" + std::to_string(getpid()));
    auto opened = kw::AppLauncher::open(bundle, data);
    if (!opened || feed->entryCount() == 0) {
        std::fprintf(stderr, "kitewing-desktop-bench: cannot open the bundle, or the feed has no entries\n");
        return 1;
    }
    static auto launcher = std::move(opened).value();
    const kw::Value& plist = kw::GlobalVariables::getPlist();
    const kw::Value& modules = plist["modules"];
    static auto page = kw::EntryPage::build(*feed, *feed->entries().front(), modules[std::size_t(0)], plist);

    // A fresh view in a process that has started no web engine yet, as the app's first entry
    // screen is: the app starts no web process before a page is shown.
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 480);
    gtk_window_present(GTK_WINDOW(window));
    static bool reportMemory = memory;
    g_timeout_add(300, +[](gpointer shownIn) -> gboolean {
        static auto start = Clock::now();
        start = Clock::now();
        GtkWidget* view = webkit_web_view_new();
        gtk_window_set_child(GTK_WINDOW(shownIn), view);
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                             if (event != WEBKIT_LOAD_FINISHED)
                                 return;
                             if (reportMemory)
                                 return reportMemorySoon();
                             std::printf("%.1f\n", msSince(start));
                             std::fflush(stdout);
                             std::_Exit(0);
                         }),
                         nullptr);
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.html.c_str(), page.baseURL ? page.baseURL->c_str() : nullptr);
        return G_SOURCE_REMOVE;
    }, window);
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: kitewing-desktop-bench first-frame bare|app\n"
                         "       kitewing-desktop-bench web-memory bare|app FILE.html\n"
                         "       kitewing-desktop-bench entry-open bare|app BUNDLE FEED.xml\n"
                         "       kitewing-desktop-bench entry-memory bare|app BUNDLE FEED.xml [URL]\n");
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
    } else if ((what == "entry-open" || what == "entry-memory") && argc >= 5) {
        kw::Platform::install(kw::createGtkPlatform());
        auto feed = readFeed(argv[4]);
        bool memory = what == "entry-memory";
        int status = app ? openEntryInApp(argv[3], feed, memory, argc >= 6 ? argv[5] : "") : openEntryBare(argv[3], feed, memory);
        if (status != 0)
            return status;
    } else {
        return usage();
    }
    g_main_loop_run(loop);
    return 0;
}
