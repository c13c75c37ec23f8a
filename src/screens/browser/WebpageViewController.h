#pragma once

#include "platform/ui/alerts/ActionSheet.h"
#include "platform/ui/alerts/MailComposeViewController.h"
#include "platform/ui/containers/ViewController.h"
#include "platform/ui/web/WebView.h"
#include "screens/share/ShareMenu.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kw {

class ActivityIndicatorView;
class BarButtonItem;
class Entry;
class Feed;
class Label;
class MicroblogShareViewController;
class SocialNetworkShareViewController;
class Toolbar;

// The in-app browser: one web address below the header bar, a toolbar with back, forward,
// "Open in Browser" (the address in the desktop's browser) and reload, a spinner in the toolbar while a
// page loads, and an action button whose menu shares the page. Start-up makes exactly one, which
// the feed list and the entry screen fill in (feed, story, address, parent mode, title) and push,
// then tell showWebPageView(). Every navigation is allowed. Main thread.
class WebpageViewController : public ViewController,
                              public WebViewDelegate,
                              public ActionSheetDelegate,
                              public MailComposeViewControllerDelegate {
public:
    WebpageViewController();
    ~WebpageViewController() override;

    // The one the application delegate made at start-up (it owns it; held weakly here); none
    // before start-up built the tabs.
    static std::shared_ptr<WebpageViewController> shared();
    static void setShared(const std::shared_ptr<WebpageViewController>& controller);
    // Whether the browser may open the address: a web page, by the address policy. When it may
    // not, the caller leaves the browser closed: a mail address has gone to the mail program, and
    // for any other (a story's link to file:, data: or javascript:) the user is told in an alert.
    static bool admitsAddress(const std::string& address);

    // Parent modes: opened from a feed list, or from an entry screen.
    static constexpr const char* rootParent = "root";
    static constexpr const char* descParent = "desc";
    // Items on a complete toolbar: back, space, forward, space, "Open in Browser", flexible space, reload.
    static constexpr const char* externalBrowserTitle = "Open in Browser";
    static constexpr int toolBarItemCount = 7;

    const std::shared_ptr<Feed>& feed() const { return m_feed; }
    void setFeed(std::shared_ptr<Feed> feed) { m_feed = std::move(feed); }
    // The archive the feed is kept under, where the favourites entry stores the story's mark; the
    // entry is offered only with one.
    const std::string& feedKey() const { return m_feedKey; }
    void setFeedKey(std::string key) { m_feedKey = std::move(key); }
    int storyIndex() const { return m_storyIndex; }
    void setStoryIndex(int index) { m_storyIndex = index; }
    const std::string& entryURL() const { return m_entryURL; }
    void setEntryURL(std::string url) { m_entryURL = std::move(url); }
    const std::string& parentController() const { return m_parentController; }
    void setParentController(std::string mode) { m_parentController = std::move(mode); }
    // The entry at storyIndex, taken by showWebPageView().
    const std::shared_ptr<Entry>& entry() const { return m_entry; }

    // Takes the entry from the feed, starts loading entryURL (an address that is not a URL starts
    // nothing), disables back and forward, shows the navigation bar. Called after the push.
    void showWebPageView();
    void resize();

    // Toolbar and menu actions.
    void goBack();
    void goForward();
    void reload();
    // Ctrl+R and F5 reload the page as the toolbar's button does.
    bool performCommand(KeyCommand command) override;
    void openInExternalBrowser();
    void actionButtonTapped();

    // The address of the page on screen: where the user went from the entry address (a link
    // followed, back and forward), or the entry address while nothing has loaded. What the
    // desktop browser opens, the share screens share and a failure names.
    std::string shownAddress() const;

    const std::shared_ptr<WebView>& webpageView() const { return m_webpageView; }
    const std::shared_ptr<Toolbar>& toolbar() const { return m_toolbar; }
    const std::shared_ptr<ActivityIndicatorView>& progressView() const { return m_progressView; }
    const std::shared_ptr<BarButtonItem>& backButton() const { return m_backButton; }
    const std::shared_ptr<BarButtonItem>& forwardButton() const { return m_forwardButton; }
    const std::shared_ptr<BarButtonItem>& externalBrowserButton() const { return m_externalBrowserButton; }
    const std::shared_ptr<BarButtonItem>& reloadButton() const { return m_reloadButton; }
    // The menu shown last, while it shows.
    const std::shared_ptr<ActionSheet>& actionSheet() const { return m_actionSheet; }
    bool toModalView() const { return m_toModalView; }
    // Presents a share screen or the mail composer over the browser, modally and animated; the
    // page stays for when it is dismissed.
    void presentModalScreen(std::shared_ptr<ViewController> screen);

    // The action menu as it would show now: the sharing entries and the favourites entry, by
    // their flags. The button is shown only when the menu has something to offer.
    ShareMenu shareMenu() const;
    // The share screens, made on first use and kept across openings.
    const std::shared_ptr<MicroblogShareViewController>& twitterShareController() const { return m_twitterShareController; }
    const std::shared_ptr<SocialNetworkShareViewController>& facebookShareController() const { return m_facebookShareController; }
    bool shareTwitter() const { return m_shareTwitter; }
    bool shareFacebook() const { return m_shareFacebook; }
    bool shareEmail() const { return m_shareEmail; }
    bool makeFavorite() const { return m_makeFavorite; }

    // What shows over the page after a load failed (hidden otherwise): why, and the address.
    const std::shared_ptr<View>& failureView() const { return m_failureView; }
    // Its text, as the user reads it; empty while hidden.
    std::string failureText() const;

    // The whole window, (0, 0, 320, 480).
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const override;
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;

    // WebViewDelegate.
    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType) override;
    void webViewDidStartLoad(WebView&) override;
    void webViewDidFinishLoad(WebView&) override;
    void didFailLoadWithError(WebView&, const std::string& error) override;
    // ActionSheetDelegate.
    void clickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) override;
    // MailComposeViewControllerDelegate: whatever the result, the composer goes.
    void mailComposeControllerDidFinish(MailComposeViewController& controller, MailComposeResult result) override;

private:
    std::shared_ptr<WebpageViewController> self();
    std::shared_ptr<WebView> makePageView(const Rect& frame);
    void showFailure(const std::string& error);
    void hideFailure();
    // Puts the navigation bar back where it rests, sliding over `duration` seconds.
    void slideNavigationBarIn(double duration);

    std::shared_ptr<Feed> m_feed;
    std::string m_feedKey;
    int m_storyIndex = 0;
    std::shared_ptr<Entry> m_entry;
    std::string m_entryURL;
    std::string m_parentController;
    std::shared_ptr<WebView> m_webpageView;
    std::shared_ptr<ActivityIndicatorView> m_progressView;
    std::shared_ptr<BarButtonItem> m_backButton;
    std::shared_ptr<BarButtonItem> m_forwardButton;
    std::shared_ptr<BarButtonItem> m_externalBrowserButton;
    std::shared_ptr<BarButtonItem> m_reloadButton;
    std::shared_ptr<Toolbar> m_toolbar;
    std::shared_ptr<ActionSheet> m_actionSheet;
    // The menu that sheet shows.
    ShareMenu m_shareMenu;
    std::shared_ptr<MicroblogShareViewController> m_twitterShareController;
    std::shared_ptr<SocialNetworkShareViewController> m_facebookShareController;
    // What each share screen was made to share (the entry and the address): kept, with what was
    // typed into it, while the same page is shared again, made anew for another.
    std::pair<std::shared_ptr<Entry>, std::string> m_twitterShares;
    std::pair<std::shared_ptr<Entry>, std::string> m_facebookShares;
    bool m_shareTwitter = false;
    bool m_shareFacebook = false;
    bool m_shareEmail = false;
    bool m_makeFavorite = false;
    bool m_toModalView = false;
    // An opening has loaded into the page view: the next one gets a fresh view.
    bool m_pageViewUsed = false;
    std::shared_ptr<View> m_failureView;
    std::shared_ptr<Label> m_failureTitle;
    std::shared_ptr<Label> m_failureReason;
    std::shared_ptr<Label> m_failureAddress;
};

} // namespace kw
