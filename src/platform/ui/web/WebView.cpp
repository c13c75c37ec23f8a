#include "platform/ui/web/WebView.h"

#include "platform/Platform.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/net/AddressPolicy.h"
#include "platform/ui/core/Application.h"

#include <algorithm>

namespace kw {

std::string WebView::bundleResourceURL(std::string_view name)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string url = std::string(bundleResourceScheme) + ":///";
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '/' || byte == '@' || byte == '+';
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += digits[byte >> 4];
            url += digits[byte & 15];
        }
    }
    return url;
}

std::optional<std::filesystem::path> WebView::bundleResourcePath(std::string_view url)
{
    std::string prefix = std::string(bundleResourceScheme) + ":///";
    if (!startsWithIgnoringASCIICase(url, prefix))
        return std::nullopt;
    std::string_view path = url.substr(prefix.size());
    // A page may ask for the same image with a query or a fragment; the file is the same.
    path = path.substr(0, path.find_first_of("?#"));

    // Escapes are decoded, but one that makes a separator or a dot is a trick: bundleResourceURL
    // never writes those escaped.
    std::string name;
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            if (i + 2 >= path.size())
                return std::nullopt;
            int high = hexDigitValue(path[i + 1]);
            int low = hexDigitValue(path[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            if (c == '/' || c == '.' || c == '\\')
                return std::nullopt;
            i += 2;
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\')
            return std::nullopt;
        name += c;
    }

    // A plain relative path: no empty, hidden, "." or ".." parts (so nothing absolute either).
    if (name.empty())
        return std::nullopt;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = std::min(name.find('/', start), name.size());
        std::string_view part = std::string_view(name).substr(start, end - start);
        if (part.empty() || part.front() == '.')
            return std::nullopt;
        start = end + 1;
    }
    std::filesystem::path relative(name);
    std::string extension = relative.extension().string();
    if (startsWithIgnoringASCIICase(extension, ".plist") && extension.size() == 6)
        return std::nullopt;
    return Paths::resource(relative);
}

WebView::WebView(const Rect& frame)
    : View(frame)
    , m_backend(Platform::current()->webViews()->createWebView(*this))
{
    setBackgroundColour(Colour::white());
}

WebView::~WebView() = default;

void WebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL)
{
    // A base decides the page's origin: a file: base would let the page's scripts reach the
    // user's files, so only a web address may be one.
    if (baseURL && !addressPolicy::allowsPageBase(*baseURL)) {
        KW_LOG("not a web address, the page loads without its base: %@", baseURL->substr(0, 200));
        m_backend->loadHTMLString(html, std::nullopt);
        return;
    }
    m_backend->loadHTMLString(html, baseURL);
}

void WebView::loadRequest(const std::string& url)
{
    m_backend->loadRequest(url);
}

void WebView::stopLoading()
{
    m_backend->stopLoading();
}

void WebView::goBack()
{
    m_backend->goBack();
}

void WebView::goForward()
{
    m_backend->goForward();
}

void WebView::reload()
{
    m_backend->reload();
}

bool WebView::canGoBack() const
{
    return m_backend->canGoBack();
}

bool WebView::canGoForward() const
{
    return m_backend->canGoForward();
}

bool WebView::isLoading() const
{
    return m_backend->isLoading();
}

std::optional<std::string> WebView::url() const
{
    return m_backend->url();
}

void WebView::evaluateJavaScript(const std::string& script, std::function<void(std::optional<std::string>)> completion)
{
    // The completion must not outlive the view's interest in it: a page answering after the view
    // is gone tells no one.
    auto alive = std::weak_ptr<View>(weak_from_this());
    m_backend->evaluateJavaScript(script, [alive, completion = std::move(completion)](std::optional<std::string> result) {
        if (completion && !alive.expired())
            completion(std::move(result));
    });
}

void WebView::scrollByPage(int direction)
{
    evaluateJavaScript(direction < 0 ? "window.scrollBy(0, -Math.max(window.innerHeight - 40, window.innerHeight / 2));"
                                     : "window.scrollBy(0, Math.max(window.innerHeight - 40, window.innerHeight / 2));");
}

void WebView::setScalesPageToFit(bool scales)
{
    m_scalesPageToFit = scales;
    m_backend->setScalesPageToFit(scales);
}

void* WebView::nativeHandle() const
{
    return m_backend->nativeHandle();
}

bool WebView::decideNavigation(const std::string& url, WebViewNavigationType type)
{
    // The screen sees every request first: it takes its own schemes (play://, a sign-in
    // callback) and refuses them as loads. What it lets through must still be a web page.
    if (auto delegate = m_delegate.lock(); delegate && !delegate->shouldStartLoadWithRequest(*this, url, type))
        return false;
    if (addressPolicy::allowsPage(url))
        return true;
    // A touched mail link is for the mail program; any other refused tap says why in an alert.
    if (type == WebViewNavigationType::LinkClicked)
        Application::shared().openURL(url);
    else
        KW_LOG("refused to load %@", url.substr(0, 200));
    return false;
}

void WebView::loadStarted()
{
    if (auto delegate = m_delegate.lock())
        delegate->webViewDidStartLoad(*this);
}

void WebView::loadFinished()
{
    if (auto delegate = m_delegate.lock())
        delegate->webViewDidFinishLoad(*this);
}

void WebView::loadFailed(const std::string& error)
{
    if (auto delegate = m_delegate.lock())
        delegate->didFailLoadWithError(*this, error);
}

void WebView::linkRefusedByEngine(const std::string& url)
{
    // Only what the policy refuses everywhere: a page saying so of a web or mail address (its
    // script can send this too) makes no alert and no hand-off.
    if (addressPolicy::allowsPage(url) || addressPolicy::allowsDesktop(url))
        return;
    Application::shared().showRefusedAddressAlert(url);
}

void WebViewProvider::deleteCookiesForURL(const std::string& url, std::function<void()> done)
{
    // The provider lives as long as the platform that owns it, past any page and screen.
    cookiesForURL(url, [this, done = std::move(done)](std::vector<WebCookie> cookies) mutable {
        if (cookies.empty()) {
            if (done)
                done();
            return;
        }
        // Deletions finish in any order; the last one to finish says that all are gone.
        auto remaining = std::make_shared<std::size_t>(cookies.size());
        auto finished = std::make_shared<std::function<void()>>(std::move(done));
        for (auto& cookie : cookies) {
            deleteCookie(cookie, [remaining, finished] {
                if (--*remaining == 0 && *finished)
                    (*finished)();
            });
        }
    });
}

} // namespace kw
