#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/alerts/ActionSheet.h"
#include "platform/ui/alerts/MailComposeViewController.h"
#include "platform/ui/web/WebView.h"
#include "screens/common/MasterController.h"
#include "screens/entry/EntryPage.h"
#include "screens/share/ShareMenu.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw {

class BarButtonItem;
class Entry;
class Feed;
class MicroblogShareViewController;
class SegmentedControl;
class SocialNetworkShareViewController;
class View;

// One feed entry as an HTML page in a module tab's navigation stack. Around the page: the shared
// previous/next control on the bar (which replaces this screen by a fresh one for the neighbour
// entry), an action button whose menu opens the entry's link in the in-app browser, shares it on
// Twitter or Facebook, sends it by e-mail or offers the favourites entry, an 18-point
// media strip at the bottom of the page where audio plays, and the header bar that slides away
// while the user scrolls the page and comes back on a tap and at either end of the page.
class EntryViewController : public MasterController,
                            public WebViewDelegate,
                            public ActionSheetDelegate,
                            public MailComposeViewControllerDelegate,
                            public EntryPageActions {
public:
    // Hides the tab bar while pushed. showMediaPlayer is only handed on to the neighbours.
    EntryViewController(std::shared_ptr<Feed> feed, int storyIndex, bool showMediaPlayer);
    ~EntryViewController() override;

    static constexpr double mediaStripHeight = 18;
    // The page's height in portrait without a banner under it.
    static constexpr double portraitPageHeight = 460;

    // The bar's resting top edge in window points: under the status bar, or at the top when an
    // advertisement took the status bar away. Set by every entry screen as it loads its view.
    static double navBarStartPosition();

    const std::shared_ptr<Feed>& feed() const { return m_feed; }
    int storyIndex() const { return m_storyIndex; }
    const std::shared_ptr<Entry>& entry() const { return m_entry; }
    bool showPlayer() const { return m_showPlayer; }
    const std::shared_ptr<WebView>& webView() const { return m_webView; }
    const std::shared_ptr<View>& mediaPlayerContainer() const { return m_mediaPlayerContainer; }
    const std::shared_ptr<SegmentedControl>& changePageButton() const { return m_changePageButton; }
    // The archive the feed is kept under: where "Add to Favorites" stores the story's mark. The
    // creator gives it; a screen without one does not offer the favourites entry.
    const std::string& feedKey() const { return m_feedKey; }
    void setFeedKey(std::string key) { m_feedKey = std::move(key); }
    // The feed list owns the control and hands it to every entry screen it opens.
    void setChangePageButton(std::shared_ptr<SegmentedControl> control) { m_changePageButton = std::move(control); }
    const std::shared_ptr<BarButtonItem>& actionButton() const { return m_actionButton; }
    // The menu shown last.
    const std::shared_ptr<ActionSheet>& actionSheet() const { return m_actionSheet; }

    int scrollPosition() const { return m_scrollPosition; }
    bool navBarFrameIsHidden() const { return m_navBarFrameIsHidden; }
    bool tapped() const { return m_tapped; }
    bool fromRootView() const { return m_fromRootView; }
    bool beforeAdLoaded() const { return m_beforeAdLoaded; }
    bool shareWeblink() const { return m_shareWeblink; }
    bool shareTwitter() const { return m_shareTwitter; }
    bool shareFacebook() const { return m_shareFacebook; }
    bool shareEmail() const { return m_shareEmail; }
    bool makeFavorite() const { return m_makeFavorite; }
    // The share screens, made on first use and kept for the screen's life.
    const std::shared_ptr<MicroblogShareViewController>& twitterShareController() const { return m_twitterShareController; }
    const std::shared_ptr<SocialNetworkShareViewController>& facebookShareController() const { return m_facebookShareController; }

    // "Add to Favorites" and "Remove from Favorites".
    void setSaved(bool saved);

    // The layout pass: frames, the shared player's view into the strip, the page rebuilt and
    // reloaded, and (on every pass but the first) the page's remembered offset restored.
    void resize();
    // Builds the page and loads it with its base address.
    void resizeWebpage();
    // The action menu as it would show now.
    ShareMenu shareMenu() const;
    void actionButtonTapped();
    // "View in Browser": the entry's first link in the in-app browser, when there is a network.
    void webLinkPressed();
    // Previous/next, on the control's value-changed event.
    void changePage();
    // The header bar on "SingleTap" and on "AutoHideNavBar". A tap that says where it landed
    // leaves the bar alone when it pressed a link or a control of the page (the play button, a
    // field): the tap was for that.
    void tapWebView(std::optional<Point> where = std::nullopt);
    void autoHideNavBar();
    // The ad manager's word that a banner has arrived.
    void adReceivedCallback();

    // EntryPageActions: a touched link's actions.
    void playAudioWithLink(const Link& link) override { MasterController::playAudioWithLink(link); }
    void playVideoWithLink(const Link& link) override { MasterController::playVideoWithLink(link); }
    void gotoWebpageView(const std::string& address) override;

    // The view starts at (0, 0, 320, 368); the navigation stack sizes it.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;

    // WebViewDelegate.
    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) override;
    void webViewDidFinishLoad(WebView&) override;
    // ActionSheetDelegate.
    void clickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) override;
    // MailComposeViewControllerDelegate: whatever the result, the composer goes.
    void mailComposeControllerDidFinish(MailComposeViewController& controller, MailComposeResult result) override;

private:
    // The element of the configuration's modules for this screen's feed: the module named like
    // its archive, else the one of the tab holding this screen.
    const Value& currentModule() const;
    // Where the bar rests and where it hides, in the navigation stack's view.
    double barRestingY();
    void slideNavigationBar(bool hide);
    void registerWithWindow();

    std::shared_ptr<Feed> m_feed;
    int m_storyIndex = 0;
    std::shared_ptr<Entry> m_entry;
    bool m_showPlayer = false;
    std::shared_ptr<WebView> m_webView;
    std::shared_ptr<View> m_mediaPlayerContainer;
    std::shared_ptr<SegmentedControl> m_changePageButton;
    std::string m_feedKey;
    std::shared_ptr<BarButtonItem> m_actionButton;
    std::shared_ptr<ActionSheet> m_actionSheet;
    // The menu that sheet shows.
    ShareMenu m_shareMenu;
    std::shared_ptr<MicroblogShareViewController> m_twitterShareController;
    std::shared_ptr<SocialNetworkShareViewController> m_facebookShareController;
    int m_scrollPosition = 0;
    // The offset to restore once the reloaded page has finished loading.
    std::optional<int> m_pendingScroll;
    bool m_navBarFrameIsHidden = false;
    bool m_tapped = false;
    bool m_shareWeblink = false;
    bool m_shareTwitter = false;
    bool m_shareFacebook = false;
    bool m_shareEmail = false;
    bool m_makeFavorite = false;
    bool m_fromRootView = true;
    bool m_beforeAdLoaded = true;
    // Last, so that the window's gestures stop reaching this screen before anything else goes.
    NotificationCenter::Subscription m_singleTapObserver;
    NotificationCenter::Subscription m_autoHideObserver;
    NotificationCenter::Subscription m_savedObserver;
};

} // namespace kw
