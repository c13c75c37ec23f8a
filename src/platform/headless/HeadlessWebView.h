#pragma once

#include "platform/ui/web/WebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw {

// A web page without a web engine: records what it was asked to load and run, and lets a test
// play the engine's part (offer a navigation to the receiver, finish or fail the load, answer a
// script) in the order the real one would. Offline, a web address it is asked to load fails as the
// real engine's does when no server answers.
class HeadlessWebView final : public WebViewBackend {
public:
    explicit HeadlessWebView(WebViewClient& client);

    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override;
    void loadRequest(const std::string& url) override;
    void stopLoading() override;
    void goBack() override;
    void goForward() override;
    void reload() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool isLoading() const override { return m_loading; }
    std::optional<std::string> url() const override;
    void evaluateJavaScript(const std::string& script, std::function<void(std::optional<std::string>)> completion) override;
    void setScalesPageToFit(bool scales) override { m_scalesPageToFit = scales; }
    void* nativeHandle() const override { return nullptr; }

    // What the page was given.
    struct Load {
        std::string url; // the address, or the base address of an HTML string ("about:blank" without one)
        std::optional<std::string> html;
    };
    const std::vector<Load>& loads() const { return m_loads; }
    const std::vector<std::string>& scripts() const { return m_scripts; }
    bool scalesPageToFit() const { return m_scalesPageToFit; }

    // The engine's part. A navigation (a link the user touched, a form, a redirect) is offered to
    // the receiver; allowed, it starts loading (true).
    bool navigate(const std::string& url, WebViewNavigationType type);
    void finishLoad();
    void failLoad(const std::string& error);
    // Answers the oldest script not answered yet.
    void answerScript(std::optional<std::string> result);
    std::size_t pendingScripts() const { return m_completions.size(); }

private:
    // historyPosition: the place in history a back or forward navigation goes to.
    void begin(Load load, WebViewNavigationType type, std::optional<std::size_t> historyPosition = std::nullopt);

    WebViewClient& m_client;
    std::vector<Load> m_loads;
    std::vector<std::string> m_history;
    std::size_t m_position = 0;
    std::vector<std::string> m_scripts;
    std::vector<std::function<void(std::optional<std::string>)>> m_completions;
    bool m_loading = false;
    bool m_scalesPageToFit = false;
    // What work posted for this view holds weakly, so it does nothing once the view is gone.
    std::shared_ptr<HeadlessWebView*> m_self = std::make_shared<HeadlessWebView*>(this);
};

// The pages' shared cookie store is a jar tests fill as a server's pages would.
class HeadlessWebViewProvider final : public WebViewProvider {
public:
    std::unique_ptr<WebViewBackend> createWebView(WebViewClient& client) override;

    // Answers as the engine does: later, through the main run loop.
    void cookiesForURL(const std::string& url, std::function<void(std::vector<WebCookie>)> completion) override;
    void deleteCookie(const WebCookie& cookie, std::function<void()> done = {}) override;

    // Stores the cookie, replacing one with the same name, domain and path. A domain of
    // ".example.com" or "example.com" covers its subdomains too; an empty path is "/".
    void setCookie(WebCookie cookie);
    const std::vector<WebCookie>& cookies() const { return m_cookies; }
    // Whether the store would send the cookie to the address (host under its domain, path
    // under its path).
    static bool cookieMatchesURL(const WebCookie& cookie, const std::string& url);

private:
    std::vector<WebCookie> m_cookies;
};

} // namespace kw
