/*
 * Keeps one process-wide sliding browser panel behind a mutex. popOut() makes it on first call,
 * puts its view into the given window, loads the address and animates the panel up. closeView()
 * animates it down and, after blankingDelay, blanks the page through a timer that a later popOut()
 * cancels. viewDidLoad() builds a WebView, a toolbar of back, forward, Close and reload below it
 * and a spinner, and registers the controller as the page's delegate. The delegate callbacks then
 * drive the spinner and enable the arrows from the page's history.
 */
#include "screens/browser/WebSliderViewController.h"

#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "platform/foundation/Log.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/Toolbar.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/drawing/Image.h"

#include <chrono>
#include <mutex>

namespace kw {

namespace {

// Guards s_slider in shared(), resetForTesting() and popOut(); the controller's own methods take
// no lock.
std::mutex s_lock;
// Made on first use and kept for the process's life, never destroyed: at exit the platform its
// page runs on is already gone.
std::shared_ptr<WebSliderViewController>& s_slider = *new std::shared_ptr<WebSliderViewController>();

// Panel size in points; slideTo() keeps it and changes only the top edge.
constexpr double width = 320;
constexpr double height = 480;
constexpr double forwardButtonWidth = 50;
constexpr double closeButtonWidth = 57;

// Converts fractional seconds to the run loop's duration type, as with seconds(blankingDelay);
// duration_cast truncates toward zero.
RunLoop::Duration seconds(double value)
{
    return std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(value));
}

} // namespace

WebSliderViewController::WebSliderViewController() = default;

// Detaches the delegate so the page view does not call back into a destroyed controller.
WebSliderViewController::~WebSliderViewController()
{
    if (m_webpageView)
        m_webpageView->setDelegate({});
}

std::shared_ptr<WebSliderViewController> WebSliderViewController::shared()
{
    std::lock_guard lock(s_lock);
    return s_slider;
}

// Moves the instance out under the lock but removes its view after the lock is released; gone is
// released on return, which destroys the controller if nothing else holds it.
void WebSliderViewController::resetForTesting()
{
    std::shared_ptr<WebSliderViewController> gone;
    {
        std::lock_guard lock(s_lock);
        gone = std::move(s_slider);
    }
    if (gone && gone->isViewLoaded())
        gone->view()->removeFromSuperview();
}

// Holds s_lock for the whole call, so a concurrent shared() waits until the panel is made and
// loading.
void WebSliderViewController::popOut(const std::string& request, const std::shared_ptr<View>& view)
{
    std::lock_guard lock(s_lock);
    KW_LOG_AT(nullptr, "called popuot method");
    if (!s_slider)
        s_slider = std::make_shared<WebSliderViewController>();
    auto& slider = *s_slider;
    // Calling view() loads the view on first use, which runs viewDidLoad() and so makes
    // m_webpageView before loadRequest below.
    auto& panel = slider.view();
    // A page blanked now would be the one about to show.
    slider.m_blankTimer.cancel();
    // Adds the panel when it has another parent or none; when it is already in view it is only
    // raised above its siblings. A null view leaves the panel where it is.
    if (view && panel->superview() != view.get())
        view->addSubview(panel);
    else if (view)
        view->bringSubviewToFront(*panel);
    slider.m_webpageView->loadRequest(request);
    slider.slideTo(shownY);
}

void WebSliderViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    KW_LOG("I've reached WebpageController");
    auto& root = *view();
    // Starts at restingY, below a 480-point-tall window, so the first slideTo(shownY) brings it up
    // from off screen.
    root.setFrame({0, restingY, width, height});

    // The page takes the top 416 points; the toolbar starts where the page ends.
    m_webpageView = std::make_shared<WebView>(Rect {0, 0, width, 416});
    // The delegate comes from shared_from_this(), so the controller must already be owned by a
    // shared_ptr, as popOut() makes it.
    m_webpageView->setDelegate(std::static_pointer_cast<WebSliderViewController>(shared_from_this()));
    m_webpageView->setScalesPageToFit(true);

    m_toolbar = std::make_shared<Toolbar>(Rect {0, 416, width, Toolbar::height});
    const Value& configuration = GlobalVariables::getPlist()["configuration"];
    if (!configuration.isAbsent())
        m_toolbar->setTintColour(readColour(configuration, "header_bg_"));
    m_toolbar->setBarStyle(BarStyle::Default);

    // Back and forward start disabled; webViewDidFinishLoad() enables them from the page's
    // history.
    m_backButton = BarButtonItem::withImage(Image::imageNamed("back.png"), BarButtonItemStyle::Plain,
                                            [this](BarButtonItem&) { goBack(); });
    m_backButton->setEnabled(false);
    m_forwardButton = BarButtonItem::withImage(Image::imageNamed("forward.png"), BarButtonItemStyle::Plain,
                                               [this](BarButtonItem&) { goForward(); });
    m_forwardButton->setWidth(forwardButtonWidth);
    m_forwardButton->setEnabled(false);
    m_closeButton = BarButtonItem::withTitle("Close", BarButtonItemStyle::Bordered, [this](BarButtonItem&) { closeView(); });
    m_closeButton->setWidth(closeButtonWidth);
    auto reloadItem = BarButtonItem::withSystemItem(BarButtonSystemItem::Refresh, [this](BarButtonItem&) { reload(); });
    auto flexible = [] { return BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace); };
    // Flexible spaces between the items spread the four buttons across the bar.
    m_toolbar->setItems({m_backButton, flexible(), m_forwardButton, flexible(), m_closeButton, flexible(), reloadItem});

    m_spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    // The spinner sits over the toolbar's left part, 50 points in.
    m_spinner->setFrame({50, 10, 25, 25});
    m_toolbar->addSubview(m_spinner);

    root.addSubview(m_webpageView);
    root.addSubview(m_toolbar);
}

void WebSliderViewController::slideTo(double y)
{
    auto& panel = *view();
    // Animates only the top edge; x, width and height stay fixed.
    Animation::animate({"webSlider", slideDuration, 0, AnimationCurve::EaseInOut, true},
                       [&] { panel.setFrame({0, y, width, height}); });
}

void WebSliderViewController::closeView()
{
    KW_LOG("close the pageview");
    slideTo(closedY);
    KW_LOG("closed the pageview successfully");
    // A weak pointer keeps the timer from holding the controller alive; if the controller is gone
    // when the timer fires, nothing is blanked.
    std::weak_ptr<WebSliderViewController> weak = std::static_pointer_cast<WebSliderViewController>(shared_from_this());
    // popOut() cancels this timer, so a page opened within blankingDelay of closing is not wiped.
    m_blankTimer.start(seconds(blankingDelay), [weak] {
        if (auto self = weak.lock())
            self->m_webpageView->loadHTMLString("<html></html>");
    });
}

void WebSliderViewController::goBack()
{
    KW_LOG("go to previous pageview");
    m_webpageView->goBack();
}

void WebSliderViewController::goForward()
{
    KW_LOG("go to next pageview");
    m_webpageView->goForward();
}

void WebSliderViewController::reload()
{
    KW_LOG("reload the pageview");
    m_webpageView->reload();
}

void WebSliderViewController::webViewDidStartLoad(WebView& webView)
{
    // Scaling is set again at each load start, not only when the view is made.
    webView.setScalesPageToFit(true);
    m_spinner->startAnimating();
    KW_LOG("started loading in WebpageController");
}

void WebSliderViewController::webViewDidFinishLoad(WebView& webView)
{
    // History is read after each finished load, so the arrows also follow pages reached through
    // links.
    m_backButton->setEnabled(webView.canGoBack());
    m_forwardButton->setEnabled(webView.canGoForward());
    m_spinner->stopAnimating();
}

void WebSliderViewController::didFailLoadWithError(WebView& webView, const std::string& error)
{
    KW_LOG("did fail with error");
    KW_LOG("error is: %@", error);
    // The load is over either way: a spinner left turning would promise a page that is not coming.
    if (!webView.isLoading())
        m_spinner->stopAnimating();
}

} // namespace kw
