/*
 * Shows one story of a feed as a web page and runs the screen around it: the navigation bar that
 * slides away, sharing, saving, stepping to a neighbouring story and handing links to the in-app
 * browser. viewDidLoad picks the entry, creates the web view and strip, points the touch-watching
 * window at the page and subscribes to its tap and auto-hide notices and to saved-story changes.
 * resize runs on each appearance, ad arrival and rotation; it lays out, rebuilds and reloads the
 * page through EntryPage, and queues the last scroll position for webViewDidFinishLoad to restore.
 * The bar's state lives in m_navBarFrameIsHidden and m_tapped, which tapWebView, autoHideNavBar
 * and the appearance callbacks all change.
 */
#include "screens/entry/EntryViewController.h"

#include "app/AppState.h"
#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "app/HeaderBackground.h"
#include "app/NetworkCheck.h"
#include "feed/model/Entry.h"
#include "feed/model/Feed.h"
#include "feed/model/Link.h"
#include "feed/store/SavedStories.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ServiceSettings.h"
#include "platform/foundation/Text.h"
#include "platform/net/AddressPolicy.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/controls/SegmentedControl.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/media/MoviePlayer.h"
#include "screens/browser/WebpageViewController.h"
#include "screens/common/NavigationBarPlace.h"
#include "screens/common/SnoopWindow.h"
#include "screens/media/MoviePlayerController.h"
#include "screens/share/MicroblogShareViewController.h"
#include "screens/share/ShareViewController.h"
#include "screens/share/SocialNetworkShareViewController.h"

#include <any>
#include <cmath>

namespace kw {

namespace {

// Shared by every entry screen. viewDidLoad sets it to 0 when an ad hid the status bar and to 20
// otherwise, and barRestingY passes it to navigationBarY.
double s_navBarStartPosition = 20;

// The duration of every bar slide, in either direction.
constexpr double barSlideDuration = 0.5;

// Where the app sends addresses of the application store instead of the in-app browser, and the
// service that renders pages for small screens: settings of services.plist.
constexpr const char* appStoreHostKey = "app_store_host";
// Used only when services.plist has no non-empty value for the key; the mobilizer's default works
// the same way.
constexpr const char* defaultAppStoreHost = "itunes.apple.com";
constexpr const char* mobilizerKey = "mobilizer_url";
constexpr const char* defaultMobilizer = "https://www.google.com";

bool hasLinks(const Entry& entry)
{
    // Absent links and an empty list both count as none.
    return entry.links() && !entry.links()->empty();
}

// The address as one query value of the mobilizer's address: besides what may not stand in a URL
// at all, the query's own separators are escaped, so an address with a query of its own arrives
// whole.
std::string queryValue(std::string_view text)
{
    // The first pass escapes what may not appear in a URL; the loop then escapes any of these
    // query separators it left. For example, '&' becomes "%26" and '=' becomes "%3D", so "a?b=c"
    // arrives as "a%3Fb%3Dc". A '%' from the first pass is not touched again.
    std::string escaped = stringByAddingPercentEscapes(text);
    std::string out;
    for (char c : escaped) {
        switch (c) {
        case '&':
        case '?':
        case '=':
        case '#':
        case '+':
        case ';':
            out += stringWithFormat("%%%02X", unsigned(static_cast<unsigned char>(c)));
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

double EntryViewController::navBarStartPosition()
{
    return s_navBarStartPosition;
}

EntryViewController::EntryViewController(std::shared_ptr<Feed> feed, int storyIndex, bool showMediaPlayer)
    : m_feed(std::move(feed))
    , m_storyIndex(storyIndex)
    , m_showPlayer(showMediaPlayer)
{
    // Pushing this screen hides the tab bar.
    setHidesBottomBarWhenPushed(true);
}

EntryViewController::~EntryViewController()
{
    if (m_webView) {
        // The web view and the action sheet keep delegates that point here; clearing them stops
        // either one calling back into a screen being destroyed.
        m_webView->setDelegate({});
        m_webView->stopLoading();
    }
    if (m_actionSheet)
        m_actionSheet->setDelegate({});
}

const Value& EntryViewController::currentModule() const
{
    // The module the feed's archive is named after: a story opened from Favorites stands in
    // another tab than its feed's, and its page still wears its module's snippets.
    const Value& modules = GlobalVariables::getPlist()["modules"];
    // Matching by the feed key comes first. Only when no module's fields -> name equals it, or the
    // key is empty, does the tab's tag choose the module.
    if (auto* list = modules.asArray(); list && !m_feedKey.empty()) {
        for (auto& module : *list) {
            if (readText(module["fields"]["name"]) == m_feedKey)
                return module;
        }
    }
    auto* navigation = navigationController();
    if (!navigation)
        return Value::absent();
    int tag = navigation->tabBarItem().tag();
    // A negative tag means no module, and the page gets no snippets.
    if (tag < 0)
        return Value::absent();
    return GlobalVariables::getPlist()["modules"][size_t(tag)];
}

double EntryViewController::barRestingY()
{
    auto* navigation = navigationController();
    // Without a navigation controller the resting position is 0.
    return navigation ? navigationBarY(*navigation, s_navBarStartPosition) : 0;
}

void EntryViewController::slideNavigationBar(bool hide)
{
    auto* navigation = navigationController();
    if (!navigation)
        return;
    auto bar = navigation->navigationBar();
    Rect frame = bar->frame();
    // Hiding moves the bar up by its own height. With a resting y of 20 and a 44-point bar, the
    // hidden y is -24.
    double y = hide ? barRestingY() - frame.height() : barRestingY();
    Animation::animate({hide ? "hideEntryNavigationBar" : "showEntryNavigationBar", barSlideDuration, 0, AnimationCurve::EaseInOut, true},
                       [&] { bar->setFrame({0, y, frame.width(), frame.height()}); });
}

void EntryViewController::loadView()
{
    // A 320 by 368 starting size that stretches with its container; resize sets the real page
    // frame later.
    auto root = std::make_shared<View>(Rect {0, 0, 320, 368});
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    root->setBackgroundColour(Colour::white());
    setView(std::move(root));
}

void EntryViewController::viewDidLoad()
{
    MasterController::viewDidLoad();
    s_navBarStartPosition = AppState::adDidHideStatusBar() ? 0 : 20;
    // This lets the next request of the page view, the page's own load, through in
    // shouldStartLoad.
    EntryPage::setIsPageLoaded(false);
    // An index outside the feed, or no feed at all, is logged and shows an empty entry, so later
    // code always has an entry.
    if (m_feed && m_storyIndex >= 0 && size_t(m_storyIndex) < m_feed->entryCount()) {
        m_entry = m_feed->entries()[size_t(m_storyIndex)];
    } else {
        KW_LOG("no entry %d in the feed", m_storyIndex);
        m_entry = Entry::create();
    }
    // Likewise an empty feed replaces a missing one, because resize, EntryPage::build and the
    // change-page checks dereference m_feed.
    if (!m_feed)
        m_feed = Feed::create();

    const Value& plist = GlobalVariables::getPlist();
    // When the configuration is not a dictionary, the share flags keep whatever values they had.
    if (const Value& configuration = plist["configuration"]; configuration.asDictionary()) {
        m_shareWeblink = hasLinks(*m_entry);
        m_shareTwitter = readBoolean(configuration["share_twitter"]);
        m_shareFacebook = readBoolean(configuration["share_facebook"]);
        m_shareEmail = readBoolean(configuration["share_email"]);
        m_makeFavorite = readBoolean(configuration["favorites_tab"]);
    }

    // shared_from_this requires this screen to be owned by a shared_ptr before its view loads.
    auto self = std::static_pointer_cast<EntryViewController>(shared_from_this());
    auto& root = view();
    m_webView = std::make_shared<WebView>(root->bounds());
    // The layout pass sets the page's frame; it does not follow the view's changes of size.
    m_webView->setDelegate(std::static_pointer_cast<WebViewDelegate>(self));
    m_webView->setScalesPageToFit(true);
    root->addSubview(m_webView);

    // The hide_weblink_button setting is read from the top level of the plist, not from
    // configuration.
    if (hasLinks(*m_entry) && !readBoolean(plist["hide_weblink_button"])) {
        std::weak_ptr<EntryViewController> weak = self;
        // The button holds the screen weakly, so it does not keep the screen alive.
        m_actionButton = BarButtonItem::withSystemItem(BarButtonSystemItem::Action, [weak](BarButtonItem&) {
            if (auto screen = weak.lock())
                screen->actionButtonTapped();
        });
        auto& first = m_entry->links()->front();
        // The button is built whenever there are links, but it is placed only when the first link
        // has a non-empty href.
        if (first && first->href() && !first->href()->empty()) {
            navigationItem().setRightBarButtonItem(m_actionButton);
            if (auto* navigation = navigationController())
                resetBackground(*navigation->navigationBar(), headerBackgroundTag);
        }
    }

    registerWithWindow();
    auto& centre = NotificationCenter::defaultCenter();
    m_singleTapObserver = centre.addObserver(SnoopWindow::singleTapNotification, nullptr, [this](const Notification& notice) {
        auto* where = std::any_cast<Point>(&notice.userInfo);
        // userInfo that is not a Point gives no point, which makes tapWebView toggle the bar at
        // once.
        tapWebView(where ? std::optional<Point>(*where) : std::nullopt);
    });
    m_autoHideObserver = centre.addObserver(SnoopWindow::autoHideNavBarNotification, nullptr, [this](const Notification&) { autoHideNavBar(); });
    // The same story saved or removed on another screen (the favourites list's copy of this feed,
    // or this feed's tab): the menu offers what fits the story now.
    m_savedObserver = centre.addObserver(SavedStories::changedNotification, nullptr, [this](const Notification& notification) {
        auto* change = SavedStories::change(notification);
        // Only changes to this feed's archive (title equal to m_feedKey) are applied to the shown
        // feed.
        if (change && m_feed && !m_feedKey.empty() && change->archiveTitle == m_feedKey)
            SavedStories::apply(*m_feed, *change);
    });

    // The strip sits at the bottom and stays hidden until resize finds the shared player playing
    // or paused.
    m_mediaPlayerContainer = std::make_shared<View>(Rect {0, root->bounds().height() - mediaStripHeight, root->bounds().width(), mediaStripHeight});
    m_mediaPlayerContainer->setAutoresizingMask(AutoresizingFlexibleWidth);
    m_mediaPlayerContainer->setHidden(true);
    setAudioView(m_mediaPlayerContainer);
    root->addSubview(m_mediaPlayerContainer);

    m_scrollPosition = 0;
    m_navBarFrameIsHidden = false;
    // With m_fromRootView set, the first resize after loading queues no scroll; later passes
    // restore m_scrollPosition.
    m_fromRootView = true;
    m_beforeAdLoaded = true;
    // The segmented control is handed from screen to screen; it is added to the bar whenever this
    // screen has one.
    if (m_changePageButton) {
        if (auto* navigation = navigationController())
            navigation->navigationBar()->addSubview(m_changePageButton);
    }
}

void EntryViewController::registerWithWindow()
{
    // Touches on the page become the window's tap and auto-hide notices. The app's window is the
    // touch-watching one; the view may not be in it yet while it loads.
    Window* window = view()->window();
    if (!window)
        window = Application::shared().keyWindow().get();
    // A window that is not a SnoopWindow sends no tap or auto-hide notices, and this screen then
    // only reacts to its own controls.
    if (auto* snoop = dynamic_cast<SnoopWindow*>(window))
        snoop->setWebView(m_webView);
}

void EntryViewController::viewWillAppear(bool animated)
{
    MasterController::viewWillAppear(animated);
    if (m_entry->title() && readBoolean(GlobalVariables::getPlist()["display_details_title"]))
        setTitle(m_entry->title());

    // Each appearance rebuilds and reloads the page.
    resize();

    if (auto* navigation = navigationController()) {
        auto& bar = navigation->navigationBar();
        // The header background added in viewDidLoad is removed here, and the bar is made
        // translucent and shown.
        removeBackgroundWithTag(*bar, headerBackgroundTag);
        bar->setTranslucent(true);
        navigation->setNavigationBarHidden(false, false);
    }
    m_navBarFrameIsHidden = false;
    m_tapped = false;

    if (m_changePageButton) {
        if (auto* navigation = navigationController())
            navigation->navigationBar()->addSubview(m_changePageButton);
        m_changePageButton->setHidden(false);
        // The control is shared with the screen that had it before, so that screen's handler is
        // removed before this screen's is added.
        m_changePageButton->removeAllTargets();
        std::weak_ptr<EntryViewController> weak = std::static_pointer_cast<EntryViewController>(shared_from_this());
        m_changePageButton->addTarget(ControlEventValueChanged, [weak](Control&) {
            if (auto screen = weak.lock())
                screen->changePage();
        });
        // Previous is off on the first story and next is off on the last. With 5 entries and index
        // 4, 4 + 1 == 5 disables next.
        m_changePageButton->setSegmentEnabled(0, m_storyIndex != 0);
        m_changePageButton->setSegmentEnabled(1, size_t(m_storyIndex + 1) != m_feed->entryCount());
    }
}

void EntryViewController::viewDidAppear(bool animated)
{
    MasterController::viewDidAppear(animated);
    // Coming back from the browser or a neighbour: the window watches this page again.
    registerWithWindow();
    // The banner (an ad manager named "Detail_View") comes with the advertising module; until
    // then the screen lays out as without advertising.
}

void EntryViewController::viewWillDisappear(bool animated)
{
    MasterController::viewWillDisappear(animated);
    if (m_changePageButton) {
        // The next screen to appear adds its own handler and shows the control again.
        m_changePageButton->removeAllTargets();
        m_changePageButton->setHidden(true);
    }
    if (m_webView)
        m_webView->stopLoading();
    // A story left with its bar slid away (Escape from the keyboard, another tab) gives the bar
    // back to the screen below.
    if (m_navBarFrameIsHidden) {
        m_navBarFrameIsHidden = false;
        slideNavigationBar(false);
    }
}

void EntryViewController::resize()
{
    if (!isViewLoaded())
        return;
    bool landscape = isLandscape(Application::shared().deviceOrientation());
    double viewWidth = view()->bounds().width();
    // No ad manager yet, so never the 411-point page that leaves room for a banner.
    Rect page = landscape ? Rect {0, 0, 480, 300} : Rect {0, 0, 320, portraitPageHeight};
    m_webView->setFrame(page);
    // Reading the height back from the frame gives the value the strip is placed against below.
    double pageHeight = m_webView->frame().height();
    if (m_changePageButton)
        m_changePageButton->setFrame(landscape ? Rect {190, 2, 100, 28} : Rect {110, 7, 100, 30});
    // The strip sits at the bottom of the page, not of the view.
    m_mediaPlayerContainer->setFrame({0, pageHeight - mediaStripHeight, viewWidth, mediaStripHeight});

    // Media the shared player is playing or holding shows its controls in this page's strip.
    if (auto& shared = MoviePlayerController::getMoviePlayer()->moviePlayer()) {
        auto state = shared->playbackState();
        if (state == MoviePlaybackState::Playing || state == MoviePlaybackState::Paused) {
            auto& playerView = shared->view();
            playerView->setFrame(m_mediaPlayerContainer->bounds());
            // The shared player's own view is moved into this screen's strip and resized to fill
            // it.
            m_mediaPlayerContainer->addSubview(playerView);
            m_mediaPlayerContainer->setHidden(false);
        }
    }

    // Clearing m_tapped lets the next auto-hide slide the bar away again.
    m_tapped = false;
    KW_LOG("resizing webpage with %@", static_cast<const void*>(this));
    resizeWebpage();
    // The reloaded page starts at its top: every pass but the first brings the reader back to
    // where they were, once the page is there to scroll.
    if (!m_fromRootView)
        m_pendingScroll = m_scrollPosition;
    m_fromRootView = false;
}

void EntryViewController::resizeWebpage()
{
    // The module and configuration are read afresh on every pass, so changed settings show on the
    // next reload.
    auto page = EntryPage::build(*m_feed, *m_entry, currentModule(), GlobalVariables::getPlist());
    m_webView->loadHTMLString(page.html, page.baseURL);
}

bool EntryViewController::shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type)
{
    // This screen is its own EntryPageActions, so touched links reach gotoWebpageView and the
    // media calls below.
    return EntryPage::shouldStartLoad(url, type, *m_entry, *this);
}

void EntryViewController::webViewDidFinishLoad(WebView& webView)
{
    EntryPage::pageDidFinishLoad(webView, *m_entry);
    if (m_pendingScroll) {
        // The pending value is cleared after use, so later loads of the page start at the top.
        webView.evaluateJavaScript(stringWithFormat("window.scrollTo(0,%d)", *m_pendingScroll));
        m_pendingScroll.reset();
    }
}

ShareMenu EntryViewController::shareMenu() const
{
    ShareMenu::Choices choices;
    choices.viewInBrowser = m_shareWeblink;
    choices.microblog = m_shareTwitter;
    choices.socialNetwork = m_shareFacebook;
    choices.email = m_shareEmail;
    // Both favourite choices and the save itself need a feed key, since the saved story is stored
    // under it.
    choices.favorites = m_makeFavorite && !m_feedKey.empty();
    choices.saved = m_entry && m_entry->isSaved();
    return ShareMenu(choices);
}

void EntryViewController::setSaved(bool saved)
{
    if (m_entry && !m_feedKey.empty())
        SavedStories::setSaved(m_feed, m_feedKey, m_entry, saved);
}

void EntryViewController::actionButtonTapped()
{
    // The menu is kept so clickedButtonAtIndex maps a button index against the same choices that
    // built the sheet.
    m_shareMenu = shareMenu();
    m_actionSheet = m_shareMenu.actionSheet(std::static_pointer_cast<ActionSheetDelegate>(std::static_pointer_cast<EntryViewController>(shared_from_this())));
    m_actionSheet->showInView(*view());
}

void EntryViewController::clickedButtonAtIndex(ActionSheet&, int buttonIndex)
{
    if (!hasLinks(*m_entry))
        return;
    auto action = m_shareMenu.actionAt(buttonIndex);
    // An index that maps to no action does nothing.
    if (!action)
        return;
    auto& first = m_entry->links()->front();
    // Every share uses the first link's href, or an empty address when the first link is absent.
    std::string address = first ? first->href().value_or("") : std::string();
    switch (*action) {
    case ShareMenuAction::ViewInBrowser:
        webLinkPressed();
        break;
    case ShareMenuAction::ShareOnMicroblog:
        // Each share screen is created once per entry screen and reused, so it keeps the address
        // it was given the first time.
        if (!m_twitterShareController)
            m_twitterShareController = ShareViewController::microblogScreen(*m_entry, address);
        presentModalViewController(m_twitterShareController, true);
        break;
    case ShareMenuAction::ShareOnSocialNetwork:
        if (!m_facebookShareController)
            m_facebookShareController = ShareViewController::socialNetworkScreen(*m_entry, address);
        presentModalViewController(m_facebookShareController, true);
        break;
    case ShareMenuAction::SendInEmail: {
        auto self = std::static_pointer_cast<EntryViewController>(shared_from_this());
        // A fresh mail screen is made each time, with this screen as its delegate;
        // mailComposeControllerDidFinish dismisses it.
        presentModalViewController(ShareViewController::shareMail(*m_entry, address, std::static_pointer_cast<MailComposeViewControllerDelegate>(self)), true);
        break;
    }
    case ShareMenuAction::AddToFavorites:
        setSaved(true);
        break;
    case ShareMenuAction::RemoveFromFavorites:
        setSaved(false);
        break;
    }
}

void EntryViewController::mailComposeControllerDidFinish(MailComposeViewController&, MailComposeResult)
{
    becomeFirstResponder();
    dismissModalViewControllerAnimated(true);
}

void EntryViewController::webLinkPressed()
{
    // The check shows its own alert when there is no network.
    if (!NetworkCheck::hasInternet() || !hasLinks(*m_entry))
        return;
    auto& first = m_entry->links()->front();
    gotoWebpageView(first ? first->href().value_or("") : std::string());
}

void EntryViewController::gotoWebpageView(const std::string& address)
{
    auto browser = WebpageViewController::shared();
    // Without the shared browser the address is only logged.
    if (!browser) {
        KW_LOG("no in-app browser for %@", address);
        return;
    }
    // The store's pages belong to the desktop; the host is compared as parsed, so a path or a
    // query naming it (sftp://127.0.0.1/<the store host>) is not the store.
    std::string storeHost = ServiceSettings::nonEmptyValue(appStoreHostKey).value_or(defaultAppStoreHost);
    // An address on the store's host opens outside the app and skips the in-app browser entirely.
    if (addressPolicy::isOnHost(address, storeHost)) {
        Application::shared().openURL(address);
        return;
    }
    // An address the browser does not admit leaves this screen as it is.
    if (!WebpageViewController::admitsAddress(address))
        return;
    browser->setFeed(m_feed);
    browser->setFeedKey(m_feedKey);
    browser->setStoryIndex(m_storyIndex);
    browser->setEntryURL(address);

    // The module of the chosen tab, counted as the app counts it for this setting.
    int selected = 0;
    if (auto* tabs = tabBarController())
        selected = tabs->selectedIndex();
    // Tab indexes above 2 are shifted down by one to find the module: tab 4 reads module 3, while
    // tab 2 reads module 2.
    int moduleIndex = selected > 2 ? selected - 1 : selected;
    if (moduleIndex >= 0 && readBoolean(GlobalVariables::getPlist()["modules"][size_t(moduleIndex)]["use_google_mobilizer"])) {
        // The address is trimmed, unescaped and trimmed again, then escaped as one query value.
        // The mobilizer's address then replaces the entry address set above.
        std::string plain(trimASCIIWhitespace(removingPercentEscapes(trimASCIIWhitespace(address))));
        std::string service = ServiceSettings::nonEmptyValue(mobilizerKey).value_or(defaultMobilizer);
        browser->setEntryURL(service + stringWithFormat("/gwt/x?u=%@&btnGo=Go&source=wax&ie=UTF-8&oe=UTF-8", queryValue(plain)));
    }

    browser->setParentController(WebpageViewController::descParent);
    if (m_entry->title() && readBoolean(GlobalVariables::getPlist()["display_details_title"]))
        browser->setTitle(m_entry->title());

    auto* navigation = navigationController();
    // Without a navigation controller the browser has been configured but is not shown.
    if (!navigation)
        return;
    navigation->setNavigationBarHidden(false, false);
    // The bar is brought back before the push, so the browser does not open under a slid-away bar.
    slideNavigationBar(false);
    m_navBarFrameIsHidden = false;
    navigation->pushViewController(browser, true);
    browser->showWebPageView();
}

void EntryViewController::changePage()
{
    if (!m_changePageButton)
        return;
    int selected = m_changePageButton->selectedSegmentIndex();
    int step = 0;
    // A touch on a disabled segment, or with no segment selected, changes nothing.
    if (selected == 0 && m_changePageButton->isSegmentEnabled(0))
        step = -1;
    else if (selected == 1 && m_changePageButton->isSegmentEnabled(1))
        step = 1;
    if (step == 0)
        return;
    auto* navigation = navigationController();
    if (!navigation)
        return;
    // The neighbour gets the same feed, player setting, change-page control and feed key; only the
    // index differs by one.
    auto neighbour = std::make_shared<EntryViewController>(m_feed, m_storyIndex + step, m_showPlayer);
    neighbour->setChangePageButton(m_changePageButton);
    neighbour->setFeedKey(m_feedKey);
    // This screen is replaced, not left: it stays alive until the pop is done.
    auto self = shared_from_this();
    // Popping then pushing without animation swaps this story for its neighbour in the same place
    // in the stack.
    navigation->popViewControllerAnimated(false);
    navigation->pushViewController(neighbour, false);
}

void EntryViewController::tapWebView(std::optional<Point> where)
{
    if (where && m_webView) {
        std::weak_ptr<EntryViewController> weak = std::static_pointer_cast<EntryViewController>(shared_from_this());
        // The page is asked whether the element at the tap is inside a link or form control. The
        // coordinates are rounded to whole numbers, so 10.6 becomes 11.
        auto script = stringWithFormat(
            "(function(x,y){var e=document.elementFromPoint(x,y);"
            "return e&&e.closest('a[href],button,input,select,textarea,label,summary,video,audio,[onclick],[role=button]')?'1':'0';})(%d,%d)",
            int(std::lround(where->x)), int(std::lround(where->y)));
        m_webView->evaluateJavaScript(script, [weak](std::optional<std::string> onControl) {
            // Any answer but "1", including none, treats the tap as being on the text and toggles
            // the bar through the point-less call.
            if (auto screen = weak.lock(); screen && onControl != "1")
                screen->tapWebView();
        });
        return;
    }
    if (m_navBarFrameIsHidden) {
        m_navBarFrameIsHidden = false;
        // Showing the bar by tap sets m_tapped, so the auto-hide that follows the touch leaves it
        // in place.
        m_tapped = true;
        slideNavigationBar(false);
    } else {
        m_navBarFrameIsHidden = true;
        slideNavigationBar(true);
    }
}

void EntryViewController::autoHideNavBar()
{
    if (!m_webView)
        return;
    // Both answers come back in order; the decision waits for the second.
    struct Answers {
        long long bodyHeight = 0;
    };
    auto answers = std::make_shared<Answers>();
    std::weak_ptr<EntryViewController> weak = std::static_pointer_cast<EntryViewController>(shared_from_this());
    auto asInteger = [](const std::optional<std::string>& text) -> long long {
        return text ? integerValue(Value(*text)).value_or(0) : 0;
    };
    m_webView->evaluateJavaScript("document.body.offsetHeight",
                                  [answers, asInteger](std::optional<std::string> result) { answers->bodyHeight = asInteger(result); });
    m_webView->evaluateJavaScript("window.pageYOffset", [weak, answers, asInteger](std::optional<std::string> result) {
        auto screen = weak.lock();
        if (!screen)
            return;
        long long offset = asInteger(result);
        // The offset read here is the scroll position that resize later restores.
        screen->m_scrollPosition = int(offset);
        double pageHeight = screen->m_webView->frame().height();
        // At the top (offset 0 or less) or within the last screenful the bar is shown. With a
        // 2000-point body and a 400-point page, any offset above 1599 shows it.
        if (offset <= 0 || double(offset) > double(answers->bodyHeight) - pageHeight - 1) {
            KW_LOG_AT(screen.get(), "Tapped");
            screen->m_tapped = false;
            screen->m_navBarFrameIsHidden = false;
            screen->slideNavigationBar(false);
        } else if (!screen->m_tapped) {
            screen->m_navBarFrameIsHidden = true;
            screen->slideNavigationBar(true);
        }
    });
}

void EntryViewController::adReceivedCallback()
{
    m_beforeAdLoaded = false;
    // Passes through resize, so the page is rebuilt and reloaded.
    resize();
}

void EntryViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    MasterController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    if (m_navBarFrameIsHidden) {
        if (auto* navigation = navigationController()) {
            auto& bar = navigation->navigationBar();
            Rect frame = bar->frame();
            // A bar that was hidden is kept just above the resting position for the new
            // orientation before the page is laid out again.
            bar->setFrame({0, barRestingY() - frame.height(), frame.width(), frame.height()});
        }
    }
    resize();
}

} // namespace kw
