#pragma once

#include <memory>

namespace kw {

class AlertPresenter;
class Clipboard;
class Analytics;
class MailComposer;
class Reachability;
class RunLoop;
class URLOpener;
class WebViewProvider;
class MoviePlayerProvider;

// The facilities of the backend the app runs on: the desktop window, or the headless backend of
// tests, snapshots and the command line. Each entry point builds exactly one and installs it
// before anything asks for a facility; interfaces never pick a backend themselves.
//
// Facilities are handed out as shared pointers, so whoever is using one keeps it alive even when
// a test installs another platform meanwhile.
class Platform {
public:
    struct Facilities {
        std::shared_ptr<RunLoop> runLoop;
        std::shared_ptr<Reachability> reachability;
        std::shared_ptr<AlertPresenter> alertPresenter;
        std::shared_ptr<URLOpener> urlOpener;
        std::shared_ptr<WebViewProvider> webViews;
        std::shared_ptr<MoviePlayerProvider> moviePlayers;
        std::shared_ptr<Analytics> analytics;
        std::shared_ptr<MailComposer> mailComposer;
        std::shared_ptr<Clipboard> clipboard;
    };

    // Every facility must be given.
    explicit Platform(Facilities facilities);
    virtual ~Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    const Facilities& facilities() const { return m_facilities; }
    const std::shared_ptr<RunLoop>& runLoop() const { return m_facilities.runLoop; }
    const std::shared_ptr<Reachability>& reachability() const { return m_facilities.reachability; }
    const std::shared_ptr<AlertPresenter>& alertPresenter() const { return m_facilities.alertPresenter; }
    const std::shared_ptr<URLOpener>& urlOpener() const { return m_facilities.urlOpener; }
    const std::shared_ptr<WebViewProvider>& webViews() const { return m_facilities.webViews; }
    const std::shared_ptr<MoviePlayerProvider>& moviePlayers() const { return m_facilities.moviePlayers; }
    const std::shared_ptr<Analytics>& analytics() const { return m_facilities.analytics; }
    const std::shared_ptr<MailComposer>& mailComposer() const { return m_facilities.mailComposer; }
    const std::shared_ptr<Clipboard>& clipboard() const { return m_facilities.clipboard; }

    // The installed platform. Asking before an entry point installed one is a programming error:
    // the process stops with a message saying so.
    static std::shared_ptr<Platform> current();
    // Installs `platform` for the process and returns the one it replaces (tests put it back).
    static std::shared_ptr<Platform> install(std::shared_ptr<Platform> platform);

    // Whether the installed platform's reachability says the internet cannot be reached. Every
    // door to the network (HTTP transfers, web pages and what they load) asks this itself and
    // refuses while it holds, so no caller has to remember to ask first. False when no platform is
    // installed (a process taking its platform down): nothing then says the network is gone.
    static bool isOffline();
    // What a request refused that way fails with.
    static constexpr const char* noNetworkMessage = "No network connection.";

private:
    Facilities m_facilities;
};

} // namespace kw
