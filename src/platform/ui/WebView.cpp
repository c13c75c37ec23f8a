/*
 * A view that hands page loading, history, scripting and its native widget to a backend made by
 * the current platform. The backend reports back through decideNavigation, loadStarted,
 * loadFinished and loadFailed, and each passes the event on to the delegate while one is still
 * alive.
 */
#include "platform/ui/WebView.h"

#include "platform/Platform.h"

namespace kw {

WebView::WebView(const Rect& frame)
    : View(frame)
    , m_backend(Platform::current()->webViews()->createWebView(*this))
{
    setBackgroundColour(Colour::white());
}

WebView::~WebView() = default;

void WebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL)
{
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
        // A null completion is skipped, and so is any result that arrives after the view has gone.
        if (completion && !alive.expired())
            completion(std::move(result));
    });
}

void WebView::setScalesPageToFit(bool scales)
{
    m_scalesPageToFit = scales;
    // The flag is kept on the view as well as passed to the backend.
    m_backend->setScalesPageToFit(scales);
}

void* WebView::nativeHandle() const
{
    return m_backend->nativeHandle();
}

bool WebView::decideNavigation(const std::string& url, WebViewNavigationType type)
{
    if (auto delegate = m_delegate.lock())
        return delegate->shouldStartLoadWithRequest(*this, url, type);
    // With no delegate, or one already destroyed, every navigation goes ahead.
    return true;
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

} // namespace kw
