#pragma once

#include "platform/ui/core/View.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

class WebView;

// Why a page is about to load.
enum class WebViewNavigationType {
    LinkClicked,
    FormSubmitted,
    BackForward,
    Reload,
    FormResubmitted,
    Other,
};

// What a screen hears from its web view. Held weakly; every method is optional.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every navigation, the first load included; false refuses it. What it allows
    // still loads only when it is a web page (the address policy): a file:, data: or
    // javascript: address never loads; a touched link to one says so in an alert (a mailto:
    // link goes to the mail program instead).
    virtual bool shouldStartLoadWithRequest(WebView&, const std::string& /*url*/, WebViewNavigationType) { return true; }
    virtual void webViewDidStartLoad(WebView&) { }
    virtual void webViewDidFinishLoad(WebView&) { }
    virtual void didFailLoadWithError(WebView&, const std::string& /*error*/) { }
};

// The web view's side the backend talks to: navigation decisions and load events, on the main
// thread.
class WebViewClient {
public:
    virtual ~WebViewClient() = default;
    virtual bool decideNavigation(const std::string& url, WebViewNavigationType type) = 0;
    virtual void loadStarted() = 0;
    virtual void loadFinished() = 0;
    virtual void loadFailed(const std::string& error) = 0;
    // The user touched a link the engine refuses by its own rules without asking (a web page's
    // link to a file: or data: address).
    virtual void linkRefusedByEngine(const std::string& url) = 0;
};

// One web page as a backend shows it: WebKitGTK in the desktop window, a recorder headless.
class WebViewBackend {
public:
    virtual ~WebViewBackend() = default;
    virtual void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) = 0;
    virtual void loadRequest(const std::string& url) = 0;
    virtual void stopLoading() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    // The address shown now, if any.
    virtual std::optional<std::string> url() const = 0;
    // Runs the script in the page; the completion gets its result as text (none when it failed
    // or gave nothing), later, on the main thread.
    virtual void evaluateJavaScript(const std::string& script, std::function<void(std::optional<std::string>)> completion) = 0;
    virtual void setScalesPageToFit(bool scales) = 0;
    // The widget the desktop backend places at the view's frame; null headless.
    virtual void* nativeHandle() const = 0;
};

// A cookie the web engine keeps for pages (the services' sign-in sessions among them).
struct WebCookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path;
};

// Makes web view backends: one per platform, sharing one web engine context, and with it one
// cookie store.
class WebViewProvider {
public:
    virtual ~WebViewProvider() = default;
    virtual std::unique_ptr<WebViewBackend> createWebView(WebViewClient& client) = 0;

    // The cookies the store would send to `url` (its host and a path under each cookie's path);
    // the completion runs later, on the main thread.
    virtual void cookiesForURL(const std::string& url, std::function<void(std::vector<WebCookie>)> completion) = 0;
    // Deletes the cookie with that name, domain and path; `done` runs later, on the main thread.
    virtual void deleteCookie(const WebCookie& cookie, std::function<void()> done = {}) = 0;
    // Every cookie cookiesForURL(url) gives, deleted; `done` runs once all are gone.
    void deleteCookiesForURL(const std::string& url, std::function<void()> done = {});
};

// A web page in the view tree. The page is shown by the platform's web engine in a native widget
// at the view's frame; the tree only reserves the place. Every navigation is offered to the
// delegate first.
class WebView : public View, private WebViewClient {
public:
    explicit WebView(const Rect& frame = {});
    ~WebView() override;

    // The app's own resources (the branded bundle's files, then the generic ones) reach pages
    // through this scheme: a page whose base is a feed's web address cannot show a file URL, and
    // pages are never allowed to read local files.
    static constexpr const char* bundleResourceScheme = "kitewing-resource";
    // "kitewing-resource:///" followed by the name, escaped as a URL path needs; a name may be a
    // relative path ("tabbar_images/news.png").
    static std::string bundleResourceURL(std::string_view name);
    // The file such an address stands for, looked up as the app looks up its resources. Nothing
    // for any other address, for names that are not plain relative paths (empty, absolute, ".."
    // or hidden parts, escaped slashes or dots, control characters), for property lists (the
    // app's configuration, not page material) and for names no bundle holds.
    static std::optional<std::filesystem::path> bundleResourcePath(std::string_view url);

    const std::weak_ptr<WebViewDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // Relative addresses in the page resolve against baseURL, which is also the page's origin:
    // only an http or https base is taken, any other is dropped (and logged).
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL = std::nullopt);
    void loadRequest(const std::string& url);
    void stopLoading();
    void goBack();
    void goForward();
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;
    std::optional<std::string> url() const;
    void evaluateJavaScript(const std::string& script, std::function<void(std::optional<std::string>)> completion = {});
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool scales);
    // Scrolls the page a screenful less a line down (1) or up (-1), as Page Down does inside it:
    // the keyboard's way through a story while the focus is on the app rather than in the page.
    void scrollByPage(int direction);

    bool isNativeView() const override { return true; }
    void* nativeHandle() const override;
    // The backend, for tests driving the headless one.
    WebViewBackend& backend() const { return *m_backend; }

private:
    bool decideNavigation(const std::string& url, WebViewNavigationType type) override;
    void loadStarted() override;
    void loadFinished() override;
    void loadFailed(const std::string& error) override;
    void linkRefusedByEngine(const std::string& url) override;

    std::unique_ptr<WebViewBackend> m_backend;
    std::weak_ptr<WebViewDelegate> m_delegate;
    bool m_scalesPageToFit = false;
};

} // namespace kw
