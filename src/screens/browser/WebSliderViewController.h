#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/containers/ViewController.h"
#include "platform/ui/web/WebView.h"

#include <memory>
#include <string>

namespace kw {

class ActivityIndicatorView;
class BarButtonItem;
class Toolbar;

// A panel the size of the window that slides up from the bottom edge to show an address (a link
// touched in an advertisement), with back, forward, "Close" and reload along its bottom. There is
// one for the whole process, made on first use and kept: between uses it rests below the screen
// with a blank page. Main thread.
class WebSliderViewController : public ViewController, public WebViewDelegate {
public:
    WebSliderViewController();
    ~WebSliderViewController() override;

    // Makes the panel if there is none, puts it into `view` (the application window), loads the
    // address and slides the panel up. While it is up, a new address loads in the same panel.
    static void popOut(const std::string& request, const std::shared_ptr<View>& view);
    // The panel, once made.
    static std::shared_ptr<WebSliderViewController> shared();
    // Tests only: the next popOut() makes a fresh panel.
    static void resetForTesting();

    // Where the panel's top edge rests: before the first use, while up, and after closing.
    static constexpr double restingY = 485;
    static constexpr double shownY = 20;
    static constexpr double closedY = 484;
    static constexpr double slideDuration = 1.0;
    // How long after closing the page is blanked.
    static constexpr double blankingDelay = 1.0;

    // Toolbar actions.
    void closeView();
    void goBack();
    void goForward();
    void reload();

    const std::shared_ptr<WebView>& webpageView() const { return m_webpageView; }
    const std::shared_ptr<ActivityIndicatorView>& spinner() const { return m_spinner; }
    const std::shared_ptr<Toolbar>& toolbar() const { return m_toolbar; }
    const std::shared_ptr<BarButtonItem>& backButton() const { return m_backButton; }
    const std::shared_ptr<BarButtonItem>& forwardButton() const { return m_forwardButton; }
    const std::shared_ptr<BarButtonItem>& closeButton() const { return m_closeButton; }

    void viewDidLoad() override;

    // WebViewDelegate.
    void webViewDidStartLoad(WebView&) override;
    void webViewDidFinishLoad(WebView&) override;
    void didFailLoadWithError(WebView&, const std::string& error) override;

private:
    void slideTo(double y);

    std::shared_ptr<WebView> m_webpageView;
    std::shared_ptr<ActivityIndicatorView> m_spinner;
    std::shared_ptr<Toolbar> m_toolbar;
    std::shared_ptr<BarButtonItem> m_backButton;
    std::shared_ptr<BarButtonItem> m_forwardButton;
    std::shared_ptr<BarButtonItem> m_closeButton;
    Timer m_blankTimer;
};

} // namespace kw
