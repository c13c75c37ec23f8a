/*
 * Tests the app's browser screen and its pop-out web slider on the headless platform, driving the
 * headless web engine by hand: loads are recorded and only finish or fail when a test calls
 * finishLoad or failLoad. The fixture gives each test its own bundle and data folder, writes
 * global.plist through configure, and resets user defaults and global variables on the way in and
 * out. start builds a navigation stack with a plain list screen at its root and registers a fresh
 * shared browser; open gives that browser a one-entry feed and pushes it. Tests then check layout,
 * the toolbar, history, keys, failures, sharing, the external opener and the slider.
 */
#include "screens/browser/WebSliderViewController.h"
#include "screens/browser/WebpageViewController.h"

#include "screens/common/ViewsFixture.h"
#include "support/SocialServices.h"
#include "support/TempBundle.h"
#include "support/TempFolder.h"
#include "support/TestHTTPServer.h"

#include "app/AppState.h"
#include "app/GlobalVariables.h"
#include "feed/model/Entry.h"
#include "feed/model/Feed.h"
#include "feed/store/FeedArchiver.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/Platform.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/headless/HeadlessMailComposer.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessURLOpener.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/Toolbar.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Window.h"
#include "screens/share/MicroblogShareViewController.h"
#include "screens/share/ShareViewController.h"
#include "screens/share/SocialNetworkShareViewController.h"
#include "support/ShareScreenAccess.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace kw {
namespace {

using Access = test::ShareScreenAccess;

// The static_cast is unchecked; it holds only because every WebView on the headless platform has a
// HeadlessWebView backend.
HeadlessWebView& engineOf(WebView& view)
{
    return static_cast<HeadlessWebView&>(view.backend());
}

// Relies on Platform::current being the HeadlessPlatform; the opener records each address opened
// and has switches for the failure cases used below.
HeadlessURLOpener& urlOpener()
{
    return static_cast<HeadlessPlatform&>(*Platform::current()).headlessURLOpener();
}

// The app's browser as the feed list and the entry screen use it: made once, pushed onto a
// module's stack on a headless screen, with a configuration of the test's choosing.
class BrowserTest : public test::ViewsTest {
protected:
    // The old data folder is saved before it is replaced so that the destructor can put it back.
    BrowserTest()
    {
        // A story saved from the menu is stored: in a data folder of the test's own.
        m_savedData = Paths::dataFolder();
        Paths::setDataFolder(m_data.path());
        // Cleared so that no setting from an earlier test reaches this one.
        UserDefaults::resetStandardUserDefaults();
        // These header colours come back as the toolbar tint checked in
        // OpeningLoadsTheAddressWithTheToolbarBuilt (40, 70, 120).
        configure(Dictionary {{"configuration", Dictionary {{"header_bg_red", 40}, {"header_bg_green", 70}, {"header_bg_blue", 120}}}});
    }
    ~BrowserTest() override
    {
        // The window lets go of the stack first, so the browser and its controllers are released
        // before the shared singletons are cleared below.
        screen.window()->setRootViewController(nullptr);
        WebSliderViewController::resetForTesting();
        WebpageViewController::setShared(nullptr);
        AppState::setAdDidHideStatusBar(false);
        GlobalVariables::resetForTesting();
        // Any archive write still queued, such as the favourites write, finishes while the data
        // folder is still the test's own, before the next line switches it back.
        FeedArchiver::waitForPendingWrites();
        UserDefaults::resetStandardUserDefaults();
        Paths::setDataFolder(m_savedData);
    }

    // Each call replaces the whole global.plist, so a later call drops the header colours. The
    // reset makes the next read pick up the new file. An ASSERT failure here returns only from
    // configure, not from the test.
    void configure(Value plist)
    {
        ASSERT_TRUE(PropertyList::writeFile(m_bundle.path() / "global.plist", plist, PropertyList::Format::XML));
        GlobalVariables::resetForTesting();
    }

    // A module's stack with a plain list screen at its root, and the browser made as start-up
    // makes it.
    void start()
    {
        // Each call makes a new list, stack and browser, so a loop that calls start once per case
        // never reuses the last case's objects.
        list = std::make_shared<ViewController>();
        navigation = std::make_shared<NavigationController>(list);
        screen.window()->setRootViewController(navigation);
        browser = std::make_shared<WebpageViewController>();
        // The browser is registered as the shared one, as at start-up; the destructor clears it
        // with nullptr.
        WebpageViewController::setShared(browser);
        // The window lays out the new stack before anything is pushed.
        screen.settle();
    }

    // Opens an address as the feed list ("root") or the entry screen ("desc") does.
    void open(const std::string& address, const std::string& parent = WebpageViewController::rootParent)
    {
        // One entry at index 0, titled "A story", so entry() resolves to it; that title comes back
        // as the mail subject and the shared link title.
        auto feed = Feed::create();
        auto entry = Entry::create();
        entry->setTitle(std::string("A story"));
        feed->setEntries({entry});
        browser->setFeed(feed);
        // The feed key is also the title the archive stores the feed under, which the favourites
        // check reads back.
        browser->setFeedKey("Gazette");
        browser->setStoryIndex(0);
        browser->setEntryURL(address);
        browser->setParentController(parent);
        // The push is animated. The wait and Animation::update let it finish and apply before any
        // frame is checked.
        navigation->pushViewController(browser, true);
        browser->showWebPageView();
        screen.wait(0.5);
        Animation::update();
    }

    // Only valid while the browser has a page view; this goes through the same unchecked cast as
    // engineOf.
    HeadlessWebView& engine() { return engineOf(*browser->webpageView()); }
    std::size_t itemCount() { return browser->toolbar()->items().size(); }
    // False whenever there is no progress view, as while a modal screen is up.
    bool spinning() { return browser->progressView() && browser->progressView()->isAnimating(); }

    std::shared_ptr<ViewController> list;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<WebpageViewController> browser;

private:
    test::TempBundle m_bundle;
    test::TempFolder m_data;
    std::filesystem::path m_savedData;
};

TEST_F(BrowserTest, LayoutFollowsTheParentAndTheOrientation)
{
    // One expected layout: the parent the browser is opened for, the orientation, and the frames
    // of the page, the toolbar and the spinner.
    struct Case {
        const char* parent;
        InterfaceOrientation orientation;
        Rect page;
        Rect toolbar;
        Rect spinner;
    };
    // Portrait "root" puts the page at y 0 with the 44-tall toolbar under it at 372. "desc" moves
    // both down by 44 for the navigation bar: page at 44, toolbar at 416 (44 + 372). Landscape is
    // 480 wide, with a 236-tall page and a 32-tall toolbar.
    const Case cases[] = {
        {"root", InterfaceOrientation::Portrait, {0, 0, 320, 372}, {0, 372, 320, 44}, {287, 10, 25, 25}},
        {"desc", InterfaceOrientation::Portrait, {0, 44, 320, 372}, {0, 416, 320, 44}, {287, 10, 25, 25}},
        {"root", InterfaceOrientation::LandscapeLeft, {0, 0, 480, 236}, {0, 236, 480, 32}, {448, 5, 25, 25}},
        {"desc", InterfaceOrientation::LandscapeRight, {0, 32, 480, 236}, {0, 268, 480, 32}, {448, 5, 25, 25}},
        // Any other parent leaves the frames where the last layout put them.
        {"", InterfaceOrientation::Portrait, {0, 44, 320, 372}, {0, 416, 320, 44}, {287, 10, 25, 25}},
    };
    // The empty-parent row expects the same frames as the portrait "desc" row.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.parent) + (isLandscape(c.orientation) ? " landscape" : " portrait"));
        start();
        // The same address is used each time; no case finishes the load, so the spinner is still
        // in the toolbar when its frame is checked.
        open("http://127.0.0.1:9/story", c.parent);
        if (c.orientation != InterfaceOrientation::Portrait)
            screen.rotate(c.orientation);
        EXPECT_EQ(browser->webpageView()->frame(), c.page);
        EXPECT_EQ(browser->toolbar()->frame(), c.toolbar);
        ASSERT_TRUE(browser->progressView());
        // The spinner lives inside the toolbar, so its frame is in toolbar coordinates.
        EXPECT_EQ(browser->progressView()->superview(), browser->toolbar().get());
        EXPECT_EQ(browser->progressView()->frame(), c.spinner);
        // Rotating back and detaching the stack leave the window portrait and empty for the next
        // case's start.
        screen.rotate(InterfaceOrientation::Portrait);
        screen.window()->setRootViewController(nullptr);
    }
}

TEST_F(BrowserTest, OpeningLoadsTheAddressWithTheToolbarBuilt)
{
    start();
    // Checked before open, so it holds as soon as the browser is built.
    EXPECT_TRUE(browser->hidesBottomBarWhenPushed());
    open("http://127.0.0.1:9/story");
    EXPECT_EQ(browser->toolbar()->tintColour(), Colour::rgb255(40, 70, 120));
    ASSERT_FALSE(engine().loads().empty());
    EXPECT_EQ(engine().loads().back().url, "http://127.0.0.1:9/story");
    EXPECT_TRUE(engine().scalesPageToFit());
    ASSERT_TRUE(browser->entry());
    EXPECT_EQ(browser->entry()->title(), "A story");
    EXPECT_FALSE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->forwardButton()->isEnabled());
    EXPECT_EQ(browser->externalBrowserButton()->title(), "Open in Browser");
    EXPECT_EQ(browser->forwardButton()->width(), 50);

    // An address that cannot be made into a URL starts nothing (in the page view of that opening).
    browser->setEntryURL("not an address");
    // A second showWebPageView gives a fresh load record, which is why an empty list here shows
    // that nothing started.
    browser->showWebPageView();
    EXPECT_TRUE(engine().loads().empty());
}

TEST_F(BrowserTest, TheSpinnerTakesTheReloadButtonsPlaceWhileLoading)
{
    start();
    open("http://127.0.0.1:9/story");
    // While loading, the toolbar has 6 items, with the spinner in the reload button's place;
    // finishing adds the reload button back at the end, giving 7.
    EXPECT_EQ(itemCount(), 6u);
    EXPECT_TRUE(spinning());
    snapshot("browser-loading");
    engine().finishLoad();
    EXPECT_EQ(itemCount(), 7u);
    EXPECT_EQ(browser->toolbar()->items().back(), browser->reloadButton());
    EXPECT_FALSE(spinning());
    EXPECT_TRUE(browser->progressView()->isHidden());

    // Two loads back to back still leave one reload button at the end.
    engine().navigate("http://127.0.0.1:9/a", WebViewNavigationType::LinkClicked);
    engine().navigate("http://127.0.0.1:9/b", WebViewNavigationType::LinkClicked);
    EXPECT_EQ(itemCount(), 6u);
    engine().finishLoad();
    engine().finishLoad();
    auto items = browser->toolbar()->items();
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(std::count(items.begin(), items.end(), browser->reloadButton()), 1);
    EXPECT_EQ(items.back(), browser->reloadButton());
    screen.settle();
    snapshot("browser-loaded");
}

TEST_F(BrowserTest, BackAndForwardFollowTheHistory)
{
    start();
    open("http://127.0.0.1:9/first");
    engine().finishLoad();
    EXPECT_FALSE(browser->backButton()->isEnabled());
    engine().navigate("http://127.0.0.1:9/second", WebViewNavigationType::LinkClicked);
    engine().finishLoad();
    EXPECT_TRUE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->forwardButton()->isEnabled());

    browser->backButton()->perform();
    // Back starts a load of the earlier page, which must be finished before the buttons show where
    // it ended.
    EXPECT_EQ(engine().loads().back().url, "http://127.0.0.1:9/first");
    engine().finishLoad();
    EXPECT_FALSE(browser->backButton()->isEnabled()) << "back at the first page shown";
    EXPECT_TRUE(browser->forwardButton()->isEnabled());

    browser->forwardButton()->perform();
    engine().finishLoad();
    EXPECT_EQ(engine().url(), "http://127.0.0.1:9/second");
    browser->reloadButton()->perform();
    EXPECT_EQ(engine().loads().back().url, "http://127.0.0.1:9/second");
    // Reloading starts a load, so the spinner takes the reload button's place again and the count
    // drops to 6.
    EXPECT_EQ(itemCount(), 6u);
}

// From the keyboard: Ctrl+R and F5 reload the page on screen, Escape leaves the browser.
// Ctrl+R and F5 reload the page on screen; Alt+Left and BackSpace go back through the pages
// followed, then leave; Escape leaves at once, whatever the history.
TEST_F(BrowserTest, KeysReloadGoBackAndLeave)
{
    // keys and shown run in step: shown[i] is what is expected after keys[i], so both lists must
    // have the same length.
    struct Case {
        std::vector<const char*> keys;
        // What shows after each key: the page's address, or "" once the browser has gone.
        std::vector<const char*> shown;
    };
    // With two pages followed, the first alt+Left or BackSpace goes back to "first" and the second
    // leaves the browser; Escape leaves at once.
    const Case cases[] = {
        { {"alt+Left", "alt+Left"}, {"http://127.0.0.1:9/first", ""} },
        { {"BackSpace", "BackSpace"}, {"http://127.0.0.1:9/first", ""} },
        { {"Escape"}, {""} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.front());
        start();
        open("http://127.0.0.1:9/first");
        engine().finishLoad();
        engine().navigate("http://127.0.0.1:9/second", WebViewNavigationType::LinkClicked);
        engine().finishLoad();
        // Each reload key must add exactly one load of the page on screen; finishing it leaves the
        // browser idle for the next key.
        for (const char* key : {"ctrl+r", "F5"}) {
            SCOPED_TRACE(key);
            auto loads = engine().loads().size();
            EXPECT_TRUE(screen.pressKey(key));
            ASSERT_EQ(engine().loads().size(), loads + 1);
            EXPECT_EQ(engine().loads().back().url, "http://127.0.0.1:9/second");
            engine().finishLoad();
        }
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_TRUE(screen.pressKey(c.keys[i]));
            screen.wait(0.5);
            // An empty expected string means the browser has been popped, so the list screen must
            // be on top.
            if (*c.shown[i]) {
                EXPECT_EQ(navigation->topViewController(), browser.get()) << "after key " << i;
                // url() is optional, so a missing address compares as "".
                EXPECT_EQ(engine().url().value_or(""), c.shown[i]);
                engine().finishLoad();
            } else {
                EXPECT_EQ(navigation->topViewController(), list.get()) << "after key " << i;
            }
        }
    }
}

TEST_F(BrowserTest, LeavingBlanksThePageButAModalScreenDoesNot)
{
    start();
    open("http://127.0.0.1:9/story");
    engine().finishLoad();

    // A share screen over the browser keeps the page.
    browser->presentModalScreen(std::make_shared<ViewController>());
    screen.wait(0.5);
    // toModalView is true only while the modal screen is up, and goes false once it is dismissed.
    EXPECT_TRUE(browser->toModalView());
    EXPECT_FALSE(browser->progressView()) << "the spinner goes with the screen";
    browser->dismissModalViewControllerAnimated(true);
    screen.wait(0.5);
    EXPECT_FALSE(browser->toModalView());
    // The last load has no HTML, so the modal round trip did not blank the page.
    EXPECT_FALSE(engine().loads().back().html);
    ASSERT_TRUE(browser->progressView());
    EXPECT_FALSE(spinning()) << "nothing is loading on the way back";

    // The navigation bar's back button takes the browser away and the page with it.
    navigation->popViewControllerAnimated(true);
    screen.wait(0.5);
    EXPECT_FALSE(browser->progressView());
    ASSERT_TRUE(engine().loads().back().html);
    EXPECT_EQ(*engine().loads().back().html, "<html></html>");
}

// Opened again on another address, Back does not lead to the blank page the last opening was
// left with, nor to its pages.
TEST_F(BrowserTest, EachOpeningHasAHistoryOfItsOwn)
{
    start();
    open("http://127.0.0.1:9/first");
    engine().finishLoad();
    engine().navigate("http://127.0.0.1:9/first-more", WebViewNavigationType::LinkClicked);
    engine().finishLoad();
    navigation->popViewControllerAnimated(true);
    screen.wait(0.5);
    // Finishes the blanking load that the pop started.
    engine().finishLoad();

    open("http://127.0.0.1:9/second");
    // One load exactly: the new opening's record holds only its own address, not the blank page or
    // the first opening's pages.
    EXPECT_EQ(engine().loads().size(), 1u);
    engine().finishLoad();
    EXPECT_FALSE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->webpageView()->canGoBack());
    EXPECT_EQ(browser->webpageView()->superview(), browser->view().get());
    // Opened again for "root" in portrait, the page is back in the browser's view at the root
    // frame.
    EXPECT_EQ(browser->webpageView()->frame(), Rect(0, 0, 320, 372));
}

TEST_F(BrowserTest, AFailedLoadStopsTheSpinnerAndSaysWhy)
{
    start();
    open("http://127.0.0.1:9/missing");
    EXPECT_TRUE(browser->failureText().empty());
    // The failure's text must reach the message shown to the person.
    engine().failLoad("Could not connect: Connection refused");
    EXPECT_FALSE(spinning());
    EXPECT_EQ(itemCount(), 7u);
    EXPECT_EQ(browser->toolbar()->items().back(), browser->reloadButton());
    EXPECT_FALSE(browser->failureView()->isHidden());
    // The failure view covers exactly the page's area.
    EXPECT_EQ(browser->failureView()->frame(), browser->webpageView()->frame());
    std::string text = browser->failureText();
    EXPECT_NE(text.find("could not be loaded"), std::string::npos) << text;
    EXPECT_NE(text.find("Connection refused"), std::string::npos) << text;
    EXPECT_NE(text.find("http://127.0.0.1:9/missing"), std::string::npos) << text;
    screen.settle();
    snapshot("browser-failed");

    // Trying again takes the message away while the page loads.
    browser->reloadButton()->perform();
    EXPECT_TRUE(browser->failureView()->isHidden());
    EXPECT_TRUE(spinning());
}

// The desktop browser and the share screens get the page on screen: the entry's address at
// first, the page a followed link led to after that, the one back leads to after that.
TEST_F(BrowserTest, TheDesktopBrowserAndSharingGetThePageOnScreen)
{
    // A local server answers every request with the same short-link XML; the environment variable
    // points the link-shortening service at it.
    test::TestHTTPServer shortener([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(200, "<bitly><results><nodeKeyVal><shortUrl>http://bit.ly/s1</shortUrl></nodeKeyVal></results></bitly>");
    });
    ::setenv("KITEWING_SERVICE_BITLY_URL", shortener.url("").c_str(), 1);
    // Only the microblog entry is enabled, so index 0 in the menu is that entry.
    configure(Dictionary {{"configuration", Dictionary {{"share_twitter", true}}}});
    start();
    open("http://127.0.0.1:9/story?id=4");
    // Presses the external-browser button and returns the last address opened, or "" if nothing
    // has been opened yet.
    auto openedOutside = [&] {
        browser->externalBrowserButton()->perform();
        return urlOpener().opened().empty() ? std::string() : urlOpener().opened().back();
    };
    // Picks the first menu entry, reads the link the share screen was given, and cancels it; it
    // returns "" when no share screen appeared.
    auto shared = [&] {
        browser->actionButtonTapped();
        browser->actionSheet()->dismissWithClickedButtonIndex(0, false);
        screen.wait(0.5);
        auto twitter = browser->twitterShareController();
        auto address = twitter ? Access::linkUrl(*twitter) : std::nullopt;
        if (twitter)
            twitter->cancel();
        screen.wait(0.5);
        return address.value_or("");
    };
    EXPECT_EQ(openedOutside(), "http://127.0.0.1:9/story?id=4") << "before the page has loaded";
    engine().finishLoad();
    EXPECT_EQ(shared(), "http://127.0.0.1:9/story?id=4");
    // navigate returns whether the engine accepted the link.
    ASSERT_TRUE(engine().navigate("http://127.0.0.1:9/minutes", WebViewNavigationType::LinkClicked));
    engine().finishLoad();
    EXPECT_EQ(openedOutside(), "http://127.0.0.1:9/minutes");
    EXPECT_EQ(shared(), "http://127.0.0.1:9/minutes");
    browser->goBack();
    engine().finishLoad();
    EXPECT_EQ(openedOutside(), "http://127.0.0.1:9/story?id=4");
    EXPECT_EQ(shared(), "http://127.0.0.1:9/story?id=4");

    // A desktop with no browser: the person is told on screen, once however often they press.
    urlOpener().setNothingInstalled(true);
    auto before = urlOpener().opened().size();
    browser->externalBrowserButton()->perform();
    browser->externalBrowserButton()->perform();
    urlOpener().setNothingInstalled(false);
    EXPECT_EQ(urlOpener().opened().size(), before);
    // A reference to the fixture platform's record of alerts, so it grows as later alerts are
    // shown.
    auto& shown = platform.alerts().shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back()->title(), Application::notOpenedTitle);
    EXPECT_EQ(shown.back()->message(), "Nothing on this computer could open \"http://127.0.0.1:9/story?id=4\".");
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](auto& alert) { return alert->title() == Application::notOpenedTitle; }), 1);

    // A browser that starts and then fails (its handler names a program this computer lacks):
    // the person is told the same way, once the failure is known.
    shown.back()->dismissWithClickedButtonIndex(0);
    auto alertsBefore = shown.size();
    // The launch counts as opened at once, but the alert comes only after the failure is reported,
    // here within 0.1 seconds.
    urlOpener().setHandlersFailAfterStarting(true);
    browser->externalBrowserButton()->perform();
    urlOpener().setHandlersFailAfterStarting(false);
    EXPECT_EQ(urlOpener().opened().size(), before + 1);
    EXPECT_EQ(shown.size(), alertsBefore) << "not before the failure is known";
    screen.wait(0.1);
    ASSERT_EQ(shown.size(), alertsBefore + 1);
    EXPECT_EQ(shown.back()->message(), "Nothing on this computer could open \"http://127.0.0.1:9/story?id=4\".");
}

// The menu's entries by the configuration's flags and the entry's saved flag; the button shows
// only when the menu offers something.
TEST_F(BrowserTest, TheMenuFollowsTheFlags)
{
    // One configuration: the share flags, the entry's saved flag, whether the web-link button is
    // hidden, and the menu titles expected in order.
    struct Case {
        const char* name;
        Dictionary flags;
        bool saved;
        bool hidden;
        std::vector<std::string> menu;
    };
    const Dictionary all {{"share_twitter", true}, {"share_facebook", true}, {"share_email", true}, {"favorites_tab", true}};
    // Menu order is microblog, social network, email, then favourites; a saved entry turns the
    // last into "Remove from Favorites". The hidden case keeps the full menu but loses the button.
    const Case cases[] = {
        {"all", all, false, false, {"Share on Twitter", "Share on Facebook", "Send in Email", "Add to Favorites"}},
        {"all, saved", all, true, false, {"Share on Twitter", "Share on Facebook", "Send in Email", "Remove from Favorites"}},
        {"mail only", Dictionary {{"share_email", true}}, false, false, {"Send in Email"}},
        {"facebook and favourites", Dictionary {{"share_facebook", true}, {"favorites_tab", true}}, true, false,
         {"Share on Facebook", "Remove from Favorites"}},
        {"none", Dictionary {}, false, false, {}},
        {"all, button hidden", all, false, true, {"Share on Twitter", "Share on Facebook", "Send in Email", "Add to Favorites"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary plist {{"configuration", c.flags}};
        // hide_weblink_button sits at the top level of the plist, beside "configuration" rather
        // than inside it.
        if (c.hidden)
            plist.set("hide_weblink_button", true);
        configure(Value(plist));
        start();
        open("http://127.0.0.1:9/story");
        // Set after opening and before the menu is read, so the menu must follow the entry's
        // current flag.
        browser->entry()->setIsSaved(c.saved);
        EXPECT_EQ(browser->shareMenu().titles(), c.menu);
        // The right bar button exists only when the menu is non-empty and the button is not
        // hidden.
        EXPECT_EQ(bool(browser->navigationItem().rightBarButtonItem()), !c.menu.empty() && !c.hidden);

        browser->actionButtonTapped();
        ASSERT_TRUE(browser->actionSheet());
        std::vector<std::string> titles;
        for (int i = 0; i < browser->actionSheet()->numberOfButtons(); ++i)
            titles.push_back(browser->actionSheet()->buttonTitleAtIndex(i));
        auto expected = c.menu;
        // The action sheet lists the menu's titles with Cancel last.
        expected.push_back("Cancel");
        EXPECT_EQ(titles, expected);
        // Cancelling must leave neither a sheet nor a modal screen.
        browser->actionSheet()->dismissWithClickedButtonIndex(browser->actionSheet()->cancelButtonIndex(), false);
        EXPECT_FALSE(browser->actionSheet());
        EXPECT_FALSE(browser->modalViewController());
        screen.window()->setRootViewController(nullptr);
    }
}

// Each entry does what it says over the browser, which keeps its page for the way back: a share
// screen shares the page on screen, and is shown again while that page is shared again; the
// mail goes to the mail program and its screen goes when that is done; the favourites entry marks
// the story the browser was opened for and shows nothing.
TEST_F(BrowserTest, TheMenuEntriesShareThePage)
{
    // The shortener the Twitter screen asks, here.
    test::TestHTTPServer shortener([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(200, "<bitly><results><nodeKeyVal><shortUrl>http://bit.ly/s1</shortUrl></nodeKeyVal></results></bitly>");
    });
    ::setenv("KITEWING_SERVICE_BITLY_URL", shortener.url("").c_str(), 1);
    ::setenv("KITEWING_SERVICE_FACEBOOK_API_KEY", "0123456789abcdef0123456789abcdef", 1);
    configure(Dictionary {{"configuration", Dictionary {{"share_twitter", true}, {"share_facebook", true}, {"share_email", true},
                                                        {"favorites_tab", true}}}});
    start();
    open("http://127.0.0.1:9/story?a=1&b=2", WebpageViewController::descParent);
    engine().finishLoad();
    // Opens the menu and clicks the entry with this title; if no title matches, nothing is
    // clicked. The wait covers any presentation.
    auto choose = [&](const std::string& title) {
        browser->actionButtonTapped();
        auto sheet = browser->actionSheet();
        for (int i = 0; i < sheet->numberOfButtons(); ++i) {
            if (sheet->buttonTitleAtIndex(i) == title)
                sheet->dismissWithClickedButtonIndex(i, false);
        }
        screen.wait(0.5);
    };
    auto& mail = static_cast<HeadlessPlatform&>(*Platform::current()).headlessMailComposer();
    // Mail stays pending until finishLast, so its screen can be checked while it is up.
    mail.setHoldsMessages(true);

    // Favourites shows no screen; it marks the entry, flips the menu title, and stores the feed
    // under "Gazette".
    choose("Add to Favorites");
    EXPECT_FALSE(browser->modalViewController());
    EXPECT_TRUE(browser->entry()->isSaved());
    EXPECT_EQ(browser->shareMenu().titles().back(), "Remove from Favorites");
    // The archive is written in the background, so the test waits before reading it back.
    FeedArchiver::waitForPendingWrites();
    auto stored = FeedArchiver::unarchiveWithTitle("Gazette");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->entries()[0]->isSaved());

    choose("Share on Twitter");
    auto twitter = browser->twitterShareController();
    ASSERT_TRUE(twitter);
    EXPECT_EQ(browser->modalViewController(), twitter);
    EXPECT_TRUE(browser->toModalView());
    EXPECT_EQ(twitter->service(), ShareService::Microblog);
    EXPECT_EQ(Access::linkUrl(*twitter), std::optional<std::string>("http://127.0.0.1:9/story?a=1&b=2"));
    twitter->cancel();
    screen.wait(0.5);
    EXPECT_FALSE(browser->modalViewController());
    EXPECT_FALSE(engine().loads().back().html) << "the page stays";

    // The same page shared again: the same screen, with what was typed into it.
    choose("Share on Twitter");
    EXPECT_EQ(browser->modalViewController(), twitter);
    twitter->cancel();
    screen.wait(0.5);

    // Reopened on another address, the browser shares that one (it once kept the first screen,
    // and so the first page's title and address).
    navigation->popViewControllerAnimated(false);
    screen.settle();
    open("http://127.0.0.1:9/other");
    choose("Share on Twitter");
    ASSERT_TRUE(browser->twitterShareController());
    EXPECT_NE(browser->twitterShareController(), twitter);
    EXPECT_EQ(Access::linkUrl(*browser->twitterShareController()), std::optional<std::string>("http://127.0.0.1:9/other"));
    browser->twitterShareController()->cancel();
    screen.wait(0.5);

    browser->entry()->setThumbnail(std::string("http://127.0.0.1:9/t.jpg"));
    // 161 characters: 100 d's, a space and 60 e's. The expected description is the 100 d's
    // followed by "...", so the cut falls at the space.
    browser->entry()->setFormattedDescription(std::string(100, 'd') + " " + std::string(60, 'e'));
    choose("Share on Facebook");
    auto facebook = browser->facebookShareController();
    ASSERT_TRUE(facebook);
    EXPECT_EQ(browser->modalViewController(), facebook);
    EXPECT_EQ(facebook->service(), ShareService::SocialNetwork);
    EXPECT_EQ(Access::apiKey(*facebook), "0123456789abcdef0123456789abcdef");
    // Only the secret's length is checked.
    EXPECT_EQ(Access::apiSecret(*facebook).size(), 32u);
    EXPECT_EQ(Access::thumbnailURL(*facebook), "http://127.0.0.1:9/t.jpg");
    EXPECT_EQ(Access::description(*facebook), std::string(100, 'd') + "...");
    EXPECT_EQ(Access::linkTitle(*facebook), std::optional<std::string>("A story"));
    EXPECT_EQ(Access::linkUrl(*facebook), std::optional<std::string>("http://127.0.0.1:9/other"));
    facebook->cancel();
    // Closes any service dialogs the social network screen left in the window, so later screens
    // start from a clear window.
    test::social::closeServiceDialogs(*screen.window());
    screen.wait(0.5);
    ::unsetenv("KITEWING_SERVICE_FACEBOOK_API_KEY");
    ::unsetenv("KITEWING_SERVICE_BITLY_URL");

    // The mail screen is modal over the browser and holds one message, with the entry's title as
    // its subject and an HTML body linking the page on screen.
    choose("Send in Email");
    ASSERT_TRUE(browser->modalViewController());
    EXPECT_TRUE(browser->toModalView());
    ASSERT_EQ(mail.messages().size(), 1u);
    EXPECT_EQ(mail.messages()[0].subject, "A story");
    EXPECT_TRUE(mail.messages()[0].bodyIsHTML);
    EXPECT_NE(mail.messages()[0].body.find("A story - <a href=\"http://127.0.0.1:9/other\">http://127.0.0.1:9/other</a>"), std::string::npos)
        << mail.messages()[0].body;
    EXPECT_NE(mail.messages()[0].body.find(", a desktop app."), std::string::npos);
    // Finishing as cancelled takes the mail screen away, and the page stays.
    mail.finishLast(MailComposeResult::Cancelled);
    screen.wait(0.5);
    EXPECT_FALSE(browser->modalViewController());
    EXPECT_FALSE(engine().loads().back().html) << "the page stays";
}

TEST_F(BrowserTest, LoadingBringsTheNavigationBarBackToItsPlace)
{
    struct Case {
        const char* what;
        bool adHidStatusBar;
        // The window y the bar's top must end at: 20 below the status bar, or 0 when an
        // advertisement hid the status bar.
        double windowY;
    };
    const Case cases[] = {
        {"below the status bar", false, 20},
        {"at the top edge after an advertisement", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The app state and the real status bar are set together so that both agree for the case.
        AppState::setAdDidHideStatusBar(c.adHidStatusBar);
        Application::shared().setStatusBarHidden(c.adHidStatusBar);
        start();
        open("http://127.0.0.1:9/story", WebpageViewController::descParent);
        auto& bar = navigation->navigationBar();
        // The entry screen had slid it away.
        Rect frame = bar->frame();
        // Moves the bar 44 up, as the entry screen leaves it, before a link starts a load.
        bar->setFrame({0, frame.y() - 44, frame.width(), frame.height()});
        engine().navigate("http://127.0.0.1:9/next", WebViewNavigationType::LinkClicked);
        screen.wait(0.25);
        Animation::update();
        // 0.25 seconds in, the bar is still on its way down, above its place.
        EXPECT_LT(bar->convertPointTo({0, 0}, nullptr).y, c.windowY);
        screen.wait(0.3);
        Animation::update();
        // After 0.55 seconds in all, the bar must be exactly at its place.
        EXPECT_EQ(bar->convertPointTo({0, 0}, nullptr).y, c.windowY);
        screen.window()->setRootViewController(nullptr);
        // Restored so that the next case and later tests start with the status bar shown.
        Application::shared().setStatusBarHidden(false);
    }
}

TEST_F(BrowserTest, TheSliderRisesClosesAndBlanks)
{
    LogCapture log;
    auto window = screen.window();
    WebSliderViewController::popOut("http://127.0.0.1:9/ad-target", window);
    auto slider = WebSliderViewController::shared();
    ASSERT_TRUE(slider);
    auto& panel = slider->view();
    EXPECT_EQ(panel->superview(), window.get());
    Animation::update();
    // After the first update, the panel starts just below the 480-tall screen at y 485.
    EXPECT_EQ(panel->frame(), (Rect {0, 485, 320, 480}));
    // The log must hold each of these messages, in the exact text the code writes.
    EXPECT_TRUE(log.containsMessage("called popuot method"));
    EXPECT_TRUE(log.containsMessage("I've reached WebpageController"));
    EXPECT_TRUE(log.containsMessage("started loading in WebpageController"));
    auto& page = engineOf(*slider->webpageView());
    EXPECT_EQ(page.loads().back().url, "http://127.0.0.1:9/ad-target");
    EXPECT_TRUE(slider->spinner()->isAnimating());
    EXPECT_EQ(slider->spinner()->frame(), (Rect {50, 10, 25, 25}));
    EXPECT_EQ(slider->closeButton()->title(), "Close");
    EXPECT_EQ(slider->closeButton()->width(), 57);
    EXPECT_EQ(slider->toolbar()->items().size(), 7u);

    screen.wait(1.0);
    Animation::update();
    // A second later the panel is up at y 20, below the status bar.
    EXPECT_EQ(panel->frame(), (Rect {0, 20, 320, 480}));
    page.finishLoad();
    EXPECT_FALSE(slider->spinner()->isAnimating());
    EXPECT_FALSE(slider->backButton()->isEnabled());
    snapshot("web-slider");

    // A second address while it is up loads in the same panel, which stays up.
    WebSliderViewController::popOut("http://127.0.0.1:9/second", window);
    EXPECT_EQ(WebSliderViewController::shared(), slider);
    EXPECT_EQ(page.loads().back().url, "http://127.0.0.1:9/second");
    page.finishLoad();
    // With a second page loaded, Back becomes enabled.
    EXPECT_TRUE(slider->backButton()->isEnabled());
    screen.wait(1.0);
    Animation::update();
    EXPECT_EQ(panel->frame(), (Rect {0, 20, 320, 480}));

    slider->closeButton()->perform();
    EXPECT_TRUE(log.containsMessage("close the pageview"));
    EXPECT_TRUE(log.containsMessage("closed the pageview successfully"));
    screen.wait(0.9);
    Animation::update();
    // 0.9 seconds after closing, the page has not been blanked yet.
    EXPECT_FALSE(page.loads().back().html) << "blanked only a second after closing";
    screen.wait(0.2);
    Animation::update();
    // After 1.1 seconds the panel is down at y 484 and the blank page has been loaded.
    EXPECT_EQ(panel->frame(), (Rect {0, 484, 320, 480}));
    ASSERT_TRUE(page.loads().back().html);
    EXPECT_EQ(*page.loads().back().html, "<html></html>");
}

TEST_F(BrowserTest, TheSliderReopenedWhileClosingKeepsItsNewPage)
{
    auto window = screen.window();
    WebSliderViewController::popOut("http://127.0.0.1:9/one", window);
    screen.wait(1.0);
    auto slider = WebSliderViewController::shared();
    auto& page = engineOf(*slider->webpageView());
    // Closing starts the one-second blanking delay; the next popOut comes halfway through it.
    slider->closeView();
    screen.wait(0.5);
    WebSliderViewController::popOut("http://127.0.0.1:9/two", window);
    screen.wait(1.5);
    Animation::update();
    EXPECT_EQ(slider->view()->frame(), (Rect {0, 20, 320, 480}));
    EXPECT_EQ(page.loads().back().url, "http://127.0.0.1:9/two");
    // The new page must be the last load, and the blank from the earlier close must not have
    // replaced it.
    EXPECT_FALSE(page.loads().back().html);
}

TEST_F(BrowserTest, TheSliderLogsItsActionsAndFailures)
{
    LogCapture log;
    WebSliderViewController::popOut("http://127.0.0.1:9/one", screen.window());
    auto slider = WebSliderViewController::shared();
    auto& page = engineOf(*slider->webpageView());
    // A failed load logs the failure with its error text and stops the spinner.
    page.failLoad("host not found");
    EXPECT_TRUE(log.containsMessage("did fail with error"));
    EXPECT_TRUE(log.containsMessage("error is: host not found"));
    EXPECT_FALSE(slider->spinner()->isAnimating());
    slider->backButton()->perform();
    slider->forwardButton()->perform();
    // The last toolbar item is the reload button.
    slider->toolbar()->items().back()->perform();
    EXPECT_TRUE(log.containsMessage("go to previous pageview"));
    EXPECT_TRUE(log.containsMessage("go to next pageview"));
    EXPECT_TRUE(log.containsMessage("reload the pageview"));
    // The last recorded load is still "one", reloaded from the same panel.
    EXPECT_EQ(page.loads().back().url, "http://127.0.0.1:9/one");
}

} // namespace
} // namespace kw
