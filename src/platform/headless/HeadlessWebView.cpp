#include "platform/headless/HeadlessWebView.h"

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
    if (historyPosition) {
        m_position = *historyPosition;
    } else if (type != WebViewNavigationType::Reload) {
        // A new page drops the pages ahead of the current one.
        if (!m_history.empty())
            m_history.resize(m_position + 1);
        m_history.push_back(load.url);
        m_position = m_history.size() - 1;
    }
    m_loads.push_back(std::move(load));
    m_loading = true;
    m_client.loadStarted();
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
    m_loading = false;
}

void HeadlessWebView::goBack()
{
    if (!canGoBack())
        return;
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
    m_scripts.push_back(script);
    m_completions.push_back(std::move(completion));
}

bool HeadlessWebView::navigate(const std::string& url, WebViewNavigationType type)
{
    auto before = m_loads.size();
    begin({url, std::nullopt}, type);
    return m_loads.size() > before;
}

void HeadlessWebView::finishLoad()
{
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

} // namespace kw
