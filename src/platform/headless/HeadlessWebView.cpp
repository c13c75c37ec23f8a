/*
 * A web view that fetches nothing. Each navigation asks the client, updates a back/forward list,
 * records the load and reports its start. A test ends the load by calling finishLoad() or
 * failLoad(), except for web addresses while offline, which fail on a later turn. Scripts are
 * queued and answered in order by answerScript(). The provider creates these views and keeps
 * cookies in memory, and it answers cookie reads and deletes on a later turn of the main loop.
 */
#include "platform/headless/HeadlessWebView.h"

#include "platform/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"

#include <algorithm>

namespace kw {

HeadlessWebView::HeadlessWebView(WebViewClient& client)
    : m_client(client)
{
}

void HeadlessWebView::begin(Load load, WebViewNavigationType type, std::optional<std::size_t> historyPosition)
{
    // Like WebKit, a refused navigation changes nothing: not the page, not the place in history.
    if (!m_client.decideNavigation(load.url, type))
        return;
    // Back and forward only move to the given entry; a reload keeps both the history and the
    // position.
    if (historyPosition) {
        m_position = *historyPosition;
    } else if (type != WebViewNavigationType::Reload) {
        // A new page drops the pages ahead of the current one.
        if (!m_history.empty())
            m_history.resize(m_position + 1);
        // With history a, b, c at position 0, loading d leaves a, d at position 1.
        m_history.push_back(load.url);
        m_position = m_history.size() - 1;
    }
    // Offline, a web address goes nowhere: the load starts and then fails, later, as WebKit's
    // does when the server cannot be reached. A page given as text is not fetched, whatever its base.
    bool unreachable = !load.html && isHTTPURL(load.url) && Platform::isOffline();
    // The load is moved only after its url and html have been read above.
    m_loads.push_back(std::move(load));
    m_loading = true;
    m_client.loadStarted();
    if (unreachable) {
        // The captured count identifies this load: if another begin() adds a load before the task
        // runs, the counts differ and the failure is dropped.
        postWhileAlive(std::weak_ptr(m_self), [load = m_loads.size()](HeadlessWebView* self) {
            // Unless a newer load took its place meanwhile.
            if (self->m_loads.size() == load)
                self->failLoad(Platform::noNetworkMessage);
        });
    }
}

void HeadlessWebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL)
{
    begin({baseURL.value_or("about:blank"), html}, WebViewNavigationType::Other);
}

void HeadlessWebView::loadRequest(const std::string& url)
{
    begin({url, std::nullopt}, WebViewNavigationType::Other);
}

void HeadlessWebView::stopLoading()
{
    // Loading ends without telling the client, so a later finishLoad() or failLoad() does nothing.
    m_loading = false;
}

void HeadlessWebView::goBack()
{
    if (!canGoBack())
        return;
    // Passes the target position, so begin() moves within the history instead of adding to it.
    begin({m_history[m_position - 1], std::nullopt}, WebViewNavigationType::BackForward, m_position - 1);
}

void HeadlessWebView::goForward()
{
    if (!canGoForward())
        return;
    begin({m_history[m_position + 1], std::nullopt}, WebViewNavigationType::BackForward, m_position + 1);
}

void HeadlessWebView::reload()
{
    // Does nothing when no page has been loaded.
    if (auto current = url())
        begin({*current, std::nullopt}, WebViewNavigationType::Reload);
}

bool HeadlessWebView::canGoBack() const
{
    return !m_history.empty() && m_position > 0;
}

bool HeadlessWebView::canGoForward() const
{
    return m_position + 1 < m_history.size();
}

std::optional<std::string> HeadlessWebView::url() const
{
    if (m_history.empty())
        return std::nullopt;
    return m_history[m_position];
}

void HeadlessWebView::evaluateJavaScript(const std::string& script, std::function<void(std::optional<std::string>)> completion)
{
    // Scripts and their completions are kept in matching order; answerScript() answers the oldest
    // one.
    m_scripts.push_back(script);
    m_completions.push_back(std::move(completion));
}

bool HeadlessWebView::navigate(const std::string& url, WebViewNavigationType type)
{
    auto before = m_loads.size();
    begin({url, std::nullopt}, type);
    // True only when the client allowed the navigation, since a refused one adds no load.
    return m_loads.size() > before;
}

void HeadlessWebView::finishLoad()
{
    // Only a load that is in progress can finish or fail, so repeated calls tell the client once.
    if (!m_loading)
        return;
    m_loading = false;
    m_client.loadFinished();
}

void HeadlessWebView::failLoad(const std::string& error)
{
    if (!m_loading)
        return;
    m_loading = false;
    m_client.loadFailed(error);
}

void HeadlessWebView::answerScript(std::optional<std::string> result)
{
    // With nothing queued, the result is ignored; an empty completion is still used up.
    if (m_completions.empty())
        return;
    auto completion = std::move(m_completions.front());
    m_completions.erase(m_completions.begin());
    if (completion)
        completion(std::move(result));
}

std::unique_ptr<WebViewBackend> HeadlessWebViewProvider::createWebView(WebViewClient& client)
{
    return std::make_unique<HeadlessWebView>(client);
}

namespace {

// Lowercases only A to Z and leaves other bytes as they are.
std::string lowerASCII(std::string_view text)
{
    std::string lower(text);
    for (auto& c : lower)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

// The path of an absolute address: from the first "/" after the authority up to any query or
// fragment; "/" when there is none.
std::string pathOfURL(std::string_view url)
{
    url = url.substr(0, url.find_first_of("?#"));
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return "/";
    auto slash = url.find('/', scheme + 3);
    return slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
}

// A cookie's identity is its name, its domain ignoring case, and its exact path.
bool sameCookie(const WebCookie& a, const WebCookie& b)
{
    return a.name == b.name && lowerASCII(a.domain) == lowerASCII(b.domain) && a.path == b.path;
}

void postToMain(std::function<void()> task)
{
    // When there is no main loop, the task is dropped and its callback never runs.
    if (auto loop = RunLoop::main())
        loop->post(std::move(task));
}

} // namespace

bool HeadlessWebViewProvider::cookieMatchesURL(const WebCookie& cookie, const std::string& url)
{
    auto host = hostOfURL(url);
    if (!host)
        return false;
    std::string hostName = lowerASCII(*host);
    std::string domain = lowerASCII(cookie.domain);
    if (!domain.empty() && domain.front() == '.')
        domain.erase(0, 1);
    bool hostMatches = hostName == domain || (hostName.size() > domain.size() && hostName.ends_with("." + domain));
    if (domain.empty() || !hostMatches)
        return false;
    // RFC 6265's path match: the same path, or one below it at a "/".
    std::string path = pathOfURL(url);
    const std::string& cookiePath = cookie.path.empty() ? std::string("/") : cookie.path;
    if (!path.starts_with(cookiePath))
        return false;
    // The cookie path "/docs" matches "/docs" and "/docs/a" but not "/docsx".
    return path.size() == cookiePath.size() || cookiePath.back() == '/' || path[cookiePath.size()] == '/';
}

void HeadlessWebViewProvider::cookiesForURL(const std::string& url, std::function<void(std::vector<WebCookie>)> completion)
{
    std::vector<WebCookie> found;
    for (auto& cookie : m_cookies) {
        if (cookieMatchesURL(cookie, url))
            found.push_back(cookie);
    }
    // The matches are copied now, and the completion runs on a later turn even when nothing
    // matched.
    postToMain([completion = std::move(completion), found = std::move(found)]() mutable {
        if (completion)
            completion(std::move(found));
    });
}

void HeadlessWebViewProvider::deleteCookie(const WebCookie& cookie, std::function<void()> done)
{
    std::erase_if(m_cookies, [&](const WebCookie& stored) { return sameCookie(stored, cookie); });
    postToMain([done = std::move(done)] {
        if (done)
            done();
    });
}

void HeadlessWebViewProvider::setCookie(WebCookie cookie)
{
    // An empty path is stored as "/".
    if (cookie.path.empty())
        cookie.path.push_back('/'); // (assigning the literal trips GCC 12's -Wrestrict at -O2)
    // A cookie with the same identity is replaced, and the new one goes to the end of the list.
    std::erase_if(m_cookies, [&](const WebCookie& stored) { return sameCookie(stored, cookie); });
    m_cookies.push_back(std::move(cookie));
}

} // namespace kw
