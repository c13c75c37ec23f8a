#pragma once

// For the desktop backend's tests, which run in a display (Xvfb in CI): GTK started once per
// process, and a platform on the GLib main loop whose facilities a test picks (the desktop ones
// it exercises, headless twins for the rest).

#include "platform/Platform.h"
#include "platform/device/Reachability.h"
#include "platform/gtk/GtkClipboard.h"
#include "platform/gtk/GtkRunLoop.h"
#include "platform/headless/HeadlessAlertPresenter.h"
#include "platform/headless/HeadlessAnalytics.h"
#include "platform/headless/HeadlessMailComposer.h"
#include "platform/headless/HeadlessMoviePlayer.h"
#include "platform/headless/HeadlessURLOpener.h"
#include "platform/headless/HeadlessWebView.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <memory>
#include <thread>

namespace kw::test {

class Desktop {
public:
    struct Choices {
        std::shared_ptr<WebViewProvider> webViews;
        std::shared_ptr<MoviePlayerProvider> moviePlayers;
        std::shared_ptr<Reachability> reachability;
    };

    // False (and the test should skip) when there is no display to open.
    static bool available()
    {
        static const bool opened = gtk_init_check();
        return opened;
    }

    explicit Desktop(Choices choices = {})
        : m_loop(std::make_shared<GtkRunLoop>())
    {
        Platform::Facilities facilities{
            m_loop,
            choices.reachability ? choices.reachability : std::make_shared<FixedReachability>(),
            std::make_shared<HeadlessAlertPresenter>(),
            std::make_shared<HeadlessURLOpener>(),
            choices.webViews ? choices.webViews : std::make_shared<HeadlessWebViewProvider>(),
            choices.moviePlayers ? choices.moviePlayers : std::make_shared<HeadlessMoviePlayerProvider>(),
            std::make_shared<HeadlessAnalytics>(),
            std::make_shared<HeadlessMailComposer>(),
            std::make_shared<GtkClipboard>(),
        };
        m_previous = Platform::install(std::make_shared<Platform>(std::move(facilities)));
    }
    ~Desktop() { Platform::install(m_previous); }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    GtkRunLoop& loop() { return *m_loop; }

    // Turns the GLib main loop until condition() holds (true) or the time is up (false).
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        auto until = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            if (!g_main_context_iteration(nullptr, FALSE))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Turns the loop for a while, for things that must not happen.
    void runFor(std::chrono::milliseconds duration)
    {
        runUntil([] { return false; }, duration);
    }

private:
    std::shared_ptr<GtkRunLoop> m_loop;
    std::shared_ptr<Platform> m_previous;
};

} // namespace kw::test

// At the top of every desktop test: no display, no test.
#define KW_REQUIRE_DISPLAY()                                                                                           \
    do {                                                                                                               \
        if (!::kw::test::Desktop::available())                                                                         \
            GTEST_SKIP() << "no display (run under xvfb-run)";                                                         \
    } while (false)
