#include "screens/entry/EntryViewController.h"

#include "app/AppState.h"
#include "app/GlobalVariables.h"
#include "app/NetworkCheck.h"
#include "feed/model/Entry.h"
#include "feed/model/Feed.h"
#include "feed/model/Link.h"
#include "feed/store/FeedArchiver.h"
#include "feed/store/SavedStories.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/headless/HeadlessMailComposer.h"
#include "platform/headless/HeadlessMoviePlayer.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/net/AddressPolicy.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/controls/SegmentedControl.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/media/MoviePlayer.h"
#include "screens/browser/WebSliderViewController.h"
#include "screens/browser/WebpageViewController.h"
#include "screens/common/SnoopWindow.h"
#include "screens/media/FullScreenMovieViewController.h"
#include "screens/media/MoviePlayerController.h"
#include "screens/share/MicroblogShareViewController.h"
#include "screens/share/ShareViewController.h"
#include "screens/share/SocialNetworkShareViewController.h"
#include "support/ShareScreenAccess.h"
#include "support/MainLoop.h"
#include "support/StrangeAddresses.h"
#include "support/TempBundle.h"
#include "support/TempFolder.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kw {
namespace {

using Access = test::ShareScreenAccess;

Value configuration(Dictionary extra = {}, bool withSection = true)
{
    Dictionary root = std::move(extra);
    if (withSection && !root.find("configuration"))
        root.set("configuration", Dictionary {{"row_title_red", 20}, {"row_title_green", 40}, {"row_title_blue", 90}, {"ad_type", ""}});
    return Value(std::move(root));
}

// An entry screen in a feed tab as the app builds it: a tab bar holding a navigation stack whose
// root is the feed list's place, in the app's touch-watching window, with the shared in-app
// browser made as start-up makes it.
class EntryScreenTest : public ::testing::Test {
protected:
    EntryScreenTest()
    {
        NetworkCheck::resetForTesting();
        MoviePlayerController::resetForTesting();
        // Saved stories are stored: in a data folder of the test's own.
        m_savedData = Paths::dataFolder();
        Paths::setDataFolder(m_data.path());
        UserDefaults::resetStandardUserDefaults();
        configure(configuration());
        screen.setWindow(std::make_shared<SnoopWindow>(Rect {0, 0, 320, 480}));
        WebpageViewController::setShared(browser);
        control->setMomentary(true);
        for (int i = 0; i < 5; ++i)
            feed->addEntry(story(i));
    }
    ~EntryScreenTest() override
    {
        Animation::finishAll();
        screen.window()->setRootViewController(nullptr);
        WebpageViewController::setShared(nullptr);
        MoviePlayerController::resetForTesting();
        GlobalVariables::resetForTesting();
        NetworkCheck::resetForTesting();
        AppState::setAdDidHideStatusBar(false);
        FeedArchiver::waitForPendingWrites();
        UserDefaults::resetStandardUserDefaults();
        Paths::setDataFolder(m_savedData);
    }

    static std::shared_ptr<Entry> story(int i)
    {
        auto entry = Entry::create();
        entry->setGuid("s" + std::to_string(i));
        entry->setTitle("Story " + std::to_string(i));
        entry->setAuthor("Ann Reporter");
        entry->setUpdated("Thu, 10 Dec 2026 9:15:00 PM");
        entry->setContent("<p>The valley's river rose overnight. Story " + std::to_string(i)
                          + " tells how the town kept dry.</p><p><a href=\"http://gazette.example/more\">Read more</a></p>");
        entry->setLinks(LinkList {Link::create("http://gazette.example/" + std::to_string(i), "alternate", "text/html")});
        return entry;
    }

    void configure(const Value& plist)
    {
        ASSERT_TRUE(PropertyList::writeFile(m_bundle.path() / "global.plist", plist, PropertyList::Format::XML));
        GlobalVariables::resetForTesting();
    }

    // The feed is kept under the archive "Gazette", as a feed tab of that name keeps it.
    std::shared_ptr<EntryViewController> open(int index, bool withControl = true, const std::string& feedKey = "Gazette")
    {
        root = std::make_shared<ViewController>();
        navigation = std::make_shared<NavigationController>(root);
        navigation->tabBarItem().setTag(0);
        tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({navigation});
        screen.window()->setRootViewController(tabs);
        screen.settle();
        auto entryScreen = std::make_shared<EntryViewController>(feed, index, false);
        if (withControl)
            entryScreen->setChangePageButton(control);
        entryScreen->setFeedKey(feedKey);
        navigation->pushViewController(entryScreen, true);
        screen.wait(0.5);
        return entryScreen;
    }

    static HeadlessWebView& page(EntryViewController& entryScreen)
    {
        return static_cast<HeadlessWebView&>(entryScreen.webView()->backend());
    }
    HeadlessURLOpener& opener() { return static_cast<HeadlessPlatform&>(*Platform::current()).headlessURLOpener(); }
    Rect barFrame()
    {
        Animation::update();
        return navigation->navigationBar()->frame();
    }
    // The page's answers to the two questions an auto-hide notice asks.
    void autoHide(EntryViewController& entryScreen, const std::string& bodyHeight, const std::string& offset)
    {
        NotificationCenter::defaultCenter().post(SnoopWindow::autoHideNavBarNotification);
        ASSERT_EQ(page(entryScreen).pendingScripts(), 2u);
        page(entryScreen).answerScript(bodyHeight);
        page(entryScreen).answerScript(offset);
        screen.wait(0.6);
    }
    void snapshot(const std::string& name)
    {
        if (const char* folder = std::getenv("KW_ENTRY_PNG_DIR")) {
            EXPECT_TRUE(screen.writePNG(std::filesystem::path(folder) / (name + ".png"), 1));
        }
    }

    test::TempFolder m_data;
    std::filesystem::path m_savedData;
    test::MainLoop platform;
    HeadlessScreen screen;
    test::TempBundle m_bundle;
    std::shared_ptr<Feed> feed = Feed::create();
    std::shared_ptr<SegmentedControl> control = std::make_shared<SegmentedControl>(std::vector<std::string> {"Up", "Down"});
    std::shared_ptr<WebpageViewController> browser = std::make_shared<WebpageViewController>();
    std::shared_ptr<ViewController> root;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<TabBarController> tabs;
};

TEST_F(EntryScreenTest, OpeningAnEntryShowsItsPage)
{
    configure(configuration({{"display_details_title", true}}));
    feed->setHost("http://gazette.example");
    feed->entries()[2]->setUseHost(true);
    auto entryScreen = open(2);

    EXPECT_TRUE(entryScreen->hidesBottomBarWhenPushed());
    EXPECT_EQ(entryScreen->title(), std::optional<std::string>("Story 2"));
    auto& loads = page(*entryScreen).loads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].url, "http://gazette.example");
    ASSERT_TRUE(loads[0].html);
    EXPECT_NE(loads[0].html->find("<h1 id=\"entry-title\">Story 2</h1>"), std::string::npos);
    EXPECT_NE(loads[0].html->find("color: #14285A;"), std::string::npos);
    EXPECT_TRUE(page(*entryScreen).scalesPageToFit());

    EXPECT_EQ(entryScreen->webView()->frame(), (Rect {0, 0, 320, 460}));
    EXPECT_EQ(entryScreen->mediaPlayerContainer()->frame(), (Rect {0, 442, 320, 18}));
    EXPECT_EQ(entryScreen->audioView(), entryScreen->mediaPlayerContainer());
    EXPECT_EQ(control->frame(), (Rect {110, 7, 100, 30}));
    EXPECT_EQ(control->superview(), navigation->navigationBar().get());
    EXPECT_FALSE(control->isHidden());
    EXPECT_TRUE(control->isSegmentEnabled(0));
    EXPECT_TRUE(control->isSegmentEnabled(1));
    EXPECT_TRUE(navigation->navigationBar()->isTranslucent());
    EXPECT_EQ(barFrame(), (Rect {0, 0, 320, 44}));
    EXPECT_EQ(static_cast<SnoopWindow&>(*screen.window()).webView(), entryScreen->webView());
    ASSERT_TRUE(entryScreen->actionButton());
    EXPECT_EQ(entryScreen->navigationItem().rightBarButtonItem(), entryScreen->actionButton());

    // The page's own load switches the activity indicator on; its end switches it off.
    EXPECT_TRUE(EntryPage::isPageLoaded());
    EXPECT_TRUE(Application::shared().isNetworkActivityIndicatorVisible());
    page(*entryScreen).finishLoad();
    EXPECT_FALSE(Application::shared().isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(page(*entryScreen).scripts().empty());
    snapshot("entry");

    // Leaving disconnects and hides the shared control and stops the page.
    navigation->popViewControllerAnimated(false);
    screen.settle();
    EXPECT_TRUE(control->isHidden());
    control->setSelectedSegmentIndex(1);
    control->sendActionsForControlEvents(ControlEventValueChanged);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// The action button and the menu's entries, for each configuration that changes them.
TEST_F(EntryScreenTest, ActionButtonAndMenu)
{
    struct Case {
        const char* name;
        Value plist;
        std::optional<LinkList> links;
        bool button;
        bool onBar;
        std::vector<std::string> menu;
        bool saved = false;
    };
    auto link = LinkList {Link::create("http://gazette.example/x", "alternate", "text/html")};
    const Dictionary everything {{"share_twitter", true}, {"share_facebook", true}, {"share_email", true}, {"favorites_tab", true}};
    const Case cases[] = {
        {"all flags", configuration({{"configuration", everything}}), link, true, true,
         {"View in Browser", "Share on Twitter", "Share on Facebook", "Send in Email", "Add to Favorites"}},
        {"all flags, saved entry", configuration({{"configuration", everything}}), link, true, true,
         {"View in Browser", "Share on Twitter", "Share on Facebook", "Send in Email", "Remove from Favorites"}, true},
        {"twitter and mail", configuration({{"configuration", Dictionary {{"share_twitter", true}, {"share_email", true}}}}), link, true, true,
         {"View in Browser", "Share on Twitter", "Send in Email"}},
        {"no configuration section, flags at the top", configuration({{"share_twitter", true}}, false), link, true, true, {}},
        {"no flags", configuration(), link, true, true, {"View in Browser"}},
        {"no configuration section", configuration({}, false), link, true, true, {}},
        {"hidden", configuration({{"hide_weblink_button", true}}), link, false, false, {"View in Browser"}},
        {"empty href", configuration(), LinkList {Link::create("", "alternate", "text/html")}, true, false, {"View in Browser"}},
        {"no links", configuration(), LinkList {}, false, false, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.plist);
        feed->entries()[1]->setLinks(c.links);
        feed->entries()[1]->setIsSaved(c.saved);
        auto entryScreen = open(1);
        EXPECT_EQ(bool(entryScreen->actionButton()), c.button);
        EXPECT_EQ(bool(entryScreen->navigationItem().rightBarButtonItem()), c.onBar);
        EXPECT_EQ(entryScreen->shareMenu().titles(), c.menu);
        if (c.name == std::string("all flags")) {
            EXPECT_TRUE(entryScreen->shareTwitter() && entryScreen->shareFacebook() && entryScreen->shareEmail() && entryScreen->makeFavorite());
        }
        if (c.onBar) {
            entryScreen->actionButtonTapped();
            screen.wait(0.5);
            auto& sheet = entryScreen->actionSheet();
            ASSERT_TRUE(sheet);
            std::vector<std::string> titles;
            for (int i = 0; i < sheet->numberOfButtons(); ++i)
                titles.push_back(sheet->buttonTitleAtIndex(i));
            auto expected = c.menu;
            expected.push_back("Cancel");
            EXPECT_EQ(titles, expected);
            EXPECT_EQ(sheet->title(), std::optional<std::string>(""));
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
            screen.wait(0.5);
            EXPECT_EQ(navigation->viewControllers().size(), 2u);
        }
    }
}

// "Add to Favorites" marks the story and stores the feed with it, "Remove from Favorites" undoes
// both, and the menu offers the one that fits; each choice costs one write of the archive. A
// screen that knows no archive to keep the mark in does not offer it.
TEST_F(EntryScreenTest, FavouritesEntryMarksTheStoryAndStoresIt)
{
    configure(configuration({{"configuration", Dictionary {{"favorites_tab", true}}}}));
    auto entryScreen = open(1);
    auto choose = [&](const std::string& title) {
        entryScreen->actionButtonTapped();
        auto sheet = entryScreen->actionSheet();
        bool found = false;
        for (int i = 0; i < sheet->numberOfButtons(); ++i) {
            if (sheet->buttonTitleAtIndex(i) == title) {
                sheet->dismissWithClickedButtonIndex(i, false);
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << title;
        screen.wait(0.5);
        FeedArchiver::waitForPendingWrites();
    };
    auto storedMarks = [] {
        std::vector<bool> marks;
        if (auto stored = FeedArchiver::unarchiveWithTitle("Gazette")) {
            for (auto& entry : stored->entries())
                marks.push_back(entry->isSaved());
        }
        return marks;
    };

    auto writes = FeedArchiver::writesCompleted();
    choose("Add to Favorites");
    EXPECT_TRUE(feed->entries()[1]->isSaved());
    EXPECT_EQ(storedMarks(), (std::vector<bool> {false, true, false, false, false}));
    EXPECT_EQ(FeedArchiver::writesCompleted(), writes + 1);
    EXPECT_EQ(SavedStories::archiveTitles(), (std::vector<std::string> {"Gazette"}));
    EXPECT_EQ(entryScreen->shareMenu().titles().back(), "Remove from Favorites");
    EXPECT_EQ(navigation->topViewController(), entryScreen.get()) << "the story stays on screen";

    choose("Remove from Favorites");
    EXPECT_FALSE(feed->entries()[1]->isSaved());
    EXPECT_EQ(storedMarks(), std::vector<bool>(5, false));
    EXPECT_EQ(FeedArchiver::writesCompleted(), writes + 2);
    EXPECT_EQ(entryScreen->shareMenu().titles().back(), "Add to Favorites");

    // The neighbour keeps its feed in the same archive.
    control->setSelectedSegmentIndex(1);
    control->sendActionsForControlEvents(ControlEventValueChanged);
    screen.settle();
    auto* next = dynamic_cast<EntryViewController*>(navigation->topViewController());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->storyIndex(), 2);
    EXPECT_EQ(next->feedKey(), "Gazette");

    auto unkept = open(1, true, "");
    EXPECT_EQ(unkept->shareMenu().titles(), (std::vector<std::string> {"View in Browser"}));
}

// The sharing entries: each share screen is made once and presented again; the mail carries the
// entry's title and link and the app's name, and goes once the mail program is done.
TEST_F(EntryScreenTest, SharingEntries)
{
    test::TestHTTPServer shortener([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(200, "<bitly><results><nodeKeyVal><shortUrl>http://bit.ly/e1</shortUrl></nodeKeyVal></results></bitly>");
    });
    ::setenv("KITEWING_SERVICE_BITLY_URL", shortener.url("").c_str(), 1);
    configure(configuration({{"configuration", Dictionary {{"share_twitter", true}, {"share_facebook", true}, {"share_email", true}}},
                             {"is_tessaly_publish", true}}));
    auto& mail = static_cast<HeadlessPlatform&>(*Platform::current()).headlessMailComposer();
    mail.setHoldsMessages(true);
    auto entryScreen = open(2);
    auto choose = [&](const std::string& title) {
        entryScreen->actionButtonTapped();
        auto sheet = entryScreen->actionSheet();
        for (int i = 0; i < sheet->numberOfButtons(); ++i) {
            if (sheet->buttonTitleAtIndex(i) == title)
                sheet->dismissWithClickedButtonIndex(i, false);
        }
        screen.wait(0.5);
    };

    choose("Share on Twitter");
    auto twitter = entryScreen->twitterShareController();
    ASSERT_TRUE(twitter);
    EXPECT_EQ(entryScreen->modalViewController(), twitter);
    EXPECT_EQ(Access::linkTitle(*twitter), std::optional<std::string>("Story 2"));
    EXPECT_EQ(Access::linkUrl(*twitter), std::optional<std::string>("http://gazette.example/2"));
    twitter->cancel();
    screen.wait(0.5);
    EXPECT_FALSE(entryScreen->modalViewController());
    choose("Share on Twitter");
    EXPECT_EQ(entryScreen->modalViewController(), twitter) << "the same share screen again";
    twitter->cancel();
    screen.wait(0.5);

    choose("Send in Email");
    ASSERT_TRUE(entryScreen->modalViewController());
    ASSERT_EQ(mail.messages().size(), 1u);
    EXPECT_EQ(mail.messages()[0].subject, "Story 2");
    EXPECT_TRUE(mail.messages()[0].bodyIsHTML);
    EXPECT_NE(mail.messages()[0].body.find("Story 2 - <a href=\"http://gazette.example/2\">http://gazette.example/2</a>"), std::string::npos);
    EXPECT_NE(mail.messages()[0].body.find(", a desktop app made with <a href=\""), std::string::npos) << "credited";
    mail.finishLast(MailComposeResult::Sent);
    screen.wait(0.5);
    EXPECT_FALSE(entryScreen->modalViewController());
    ::unsetenv("KITEWING_SERVICE_BITLY_URL");
}

// "View in Browser" takes the entry's link to the shared browser, opened from an entry.
TEST_F(EntryScreenTest, ViewInBrowser)
{
    auto entryScreen = open(3);
    entryScreen->actionButtonTapped();
    screen.wait(0.5);
    auto& sheet = entryScreen->actionSheet();
    ASSERT_TRUE(sheet);
    sheet->dismissWithClickedButtonIndex(0, false);
    screen.wait(1);
    ASSERT_EQ(navigation->viewControllers().size(), 3u);
    EXPECT_EQ(navigation->viewControllers().back(), browser);
    EXPECT_EQ(browser->entryURL(), "http://gazette.example/3");
    EXPECT_EQ(browser->parentController(), "desc");
    EXPECT_EQ(browser->feed(), feed);
    EXPECT_EQ(browser->storyIndex(), 3);
}

// Links in the page: a touched one never loads in the page and goes to the browser (or, by its
// address, to the player or the desktop's browser); what the user did not touch loads.
TEST_F(EntryScreenTest, LinksInThePage)
{
    feed->entries()[0]->setLinks(LinkList {Link::create("http://media.example/ep.mp3", "enclosure", "audio/mpeg")});
    feed->entries()[1]->setLinks(LinkList {Link::create("http://media.example/clip.mp4", "enclosure", "video/mp4")});
    auto entryScreen = open(2);
    auto& web = page(*entryScreen);
    web.finishLoad();

    EXPECT_TRUE(web.navigate("http://gazette.example/search?q=river", WebViewNavigationType::FormSubmitted));
    web.finishLoad();
    auto loads = web.loads().size();
    EXPECT_FALSE(web.navigate("browser://outside.example/a?then=browser://b", WebViewNavigationType::LinkClicked));
    ASSERT_FALSE(opener().opened().empty());
    EXPECT_EQ(opener().opened().back(), "http://outside.example/a?then=browser://b");
    EXPECT_FALSE(web.navigate("play://media", WebViewNavigationType::LinkClicked));
    EXPECT_FALSE(entryScreen->moviePlayer());
    EXPECT_FALSE(entryScreen->modalViewController());

    EXPECT_FALSE(web.navigate("http://gazette.example/more", WebViewNavigationType::LinkClicked));
    EXPECT_EQ(web.loads().size(), loads);
    screen.wait(1);
    ASSERT_EQ(navigation->viewControllers().size(), 3u);
    EXPECT_EQ(navigation->viewControllers().back(), browser);
    EXPECT_EQ(browser->entryURL(), "http://gazette.example/more");

    // Back from the browser: the page is built again.
    navigation->popViewControllerAnimated(false);
    screen.settle();
    EXPECT_EQ(web.loads().size(), loads + 1);

    auto podcast = open(0);
    page(*podcast).finishLoad();
    EXPECT_EQ(page(*podcast).scripts(), std::vector<std::string> {"document.getElementById('play-button-container').style.display='block';"});
    EXPECT_FALSE(page(*podcast).navigate("play://media", WebViewNavigationType::LinkClicked));
    ASSERT_TRUE(podcast->moviePlayer());
    EXPECT_EQ(podcast->moviePlayer()->contentURL(), "http://media.example/ep.mp3");
    EXPECT_FALSE(podcast->mediaPlayerContainer()->isHidden());

    auto clip = open(1);
    page(*clip).finishLoad();
    EXPECT_FALSE(page(*clip).navigate("play://media", WebViewNavigationType::LinkClicked));
    screen.wait(0.5);
    EXPECT_TRUE(dynamic_cast<FullScreenMovieViewController*>(clip->modalViewController().get()));
}

// Addresses of the application store go to the system; a module that asks for it sends the rest
// through the mobilizer, the address escaped exactly once.
TEST_F(EntryScreenTest, BrowserAddresses)
{
    auto entryScreen = open(1);
    entryScreen->gotoWebpageView("http://itunes.apple.com/app/id42");
    EXPECT_EQ(opener().opened().back(), "http://itunes.apple.com/app/id42");
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    // The store is the host the address parses to, not a text found in it.
    auto openedBefore = opener().opened().size();
    entryScreen->gotoWebpageView("sftp://127.0.0.1/itunes.apple.com");
    EXPECT_EQ(opener().opened().size(), openedBefore);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    ASSERT_FALSE(platform.alerts().visible().empty());
    EXPECT_EQ(platform.alerts().visible().back()->message(), "This app does not open \"sftp:\" addresses.");
    platform.alerts().visible().back()->dismissWithClickedButtonIndex(0);
    entryScreen->gotoWebpageView("http://127.0.0.1/?next=itunes.apple.com");
    screen.wait(1);
    EXPECT_EQ(opener().opened().size(), openedBefore);
    EXPECT_EQ(navigation->viewControllers().back(), browser);
    navigation->popViewControllerAnimated(false);
    screen.settle();

    configure(configuration({{"modules", Value::Array {Value(Dictionary {{"use_google_mobilizer", true}})}}}));
    entryScreen->gotoWebpageView(" \n http://a.example/river%20news?day=1&x=2 \n");
    screen.wait(1);
    EXPECT_EQ(navigation->viewControllers().back(), browser);
    EXPECT_EQ(browser->entryURL(), "https://www.google.com/gwt/x?u=http://a.example/river%20news%3Fday%3D1%26x%3D2&btnGo=Go&source=wax&ie=UTF-8&oe=UTF-8");
}

// Every door a stranger's address can reach, with every kind of address: a touched link in a
// story and in the in-app browser, a load the page starts itself, the story's base, the
// browser's "Open in Browser" button and the web slider. What the policy refuses loads nowhere, leaves
// for nowhere, and a refused tap says so.
TEST_F(EntryScreenTest, EveryDoorAsksTheAddressPolicy)
{
    auto& alerts = platform.alerts();
    auto opened = [&](std::size_t before) {
        return std::vector<std::string>(opener().opened().begin() + long(before), opener().opened().end());
    };
    // What a refused or handed-on tap did: the address went to the desktop, or an alert said no.
    auto expectTapOutcome = [&](const test::StrangeAddress& row, std::size_t openedBefore, std::size_t alertsBefore) {
        if (row.desktop) {
            EXPECT_EQ(opened(openedBefore), std::vector<std::string> {std::string(addressPolicy::addressAsRead(row.url))});
            EXPECT_EQ(alerts.shown().size(), alertsBefore);
        } else {
            EXPECT_TRUE(opened(openedBefore).empty());
            ASSERT_EQ(alerts.shown().size(), alertsBefore + 1);
            EXPECT_EQ(alerts.shown().back()->title(), "Link Not Opened");
            alerts.shown().back()->dismissWithClickedButtonIndex(0);
        }
    };

    feed->entries()[2]->setUseHost(true);
    for (auto& row : test::strangeAddresses()) {
        SCOPED_TRACE('"' + row.url + '"');
        // The story's base is its origin.
        feed->setHost(row.url);
        auto entryScreen = open(2);
        auto& web = page(*entryScreen);
        ASSERT_FALSE(web.loads().empty());
        EXPECT_EQ(web.loads().front().url, row.base ? row.url : "about:blank");
        web.finishLoad();

        // A load the page starts itself (a frame, a form) goes ahead only for a web page.
        EXPECT_EQ(web.navigate(row.url, WebViewNavigationType::Other), row.page);
        web.finishLoad();

        // A touched link: the in-app browser for a web page, else the desktop or an alert.
        auto openedBefore = opener().opened().size();
        auto alertsBefore = alerts.shown().size();
        EXPECT_FALSE(web.navigate(row.url, WebViewNavigationType::LinkClicked));
        screen.wait(1);
        if (row.page) {
            ASSERT_EQ(navigation->viewControllers().back(), browser);
            EXPECT_EQ(browser->entryURL(), row.url);
            EXPECT_TRUE(opened(openedBefore).empty());
            EXPECT_EQ(alerts.shown().size(), alertsBefore);
            navigation->popViewControllerAnimated(false);
            screen.settle();
        } else {
            EXPECT_EQ(navigation->viewControllers().back(), entryScreen);
            expectTapOutcome(row, openedBefore, alertsBefore);
        }
    }

    // Inside the in-app browser, on a page it opened.
    auto entryScreen = open(2);
    entryScreen->gotoWebpageView("http://gazette.example/more");
    screen.wait(1);
    ASSERT_EQ(navigation->viewControllers().back(), browser);
    auto& browserPage = static_cast<HeadlessWebView&>(browser->webpageView()->backend());
    browserPage.finishLoad();
    for (auto& row : test::strangeAddresses()) {
        SCOPED_TRACE('"' + row.url + '"');
        auto openedBefore = opener().opened().size();
        auto alertsBefore = alerts.shown().size();
        EXPECT_EQ(browserPage.navigate(row.url, WebViewNavigationType::LinkClicked), row.page);
        browserPage.finishLoad();
        if (!row.page)
            expectTapOutcome(row, openedBefore, alertsBefore);

        // "Open in Browser" hands the browser's address to the desktop.
        browser->setEntryURL(row.url);
        openedBefore = opener().opened().size();
        alertsBefore = alerts.shown().size();
        browser->openInExternalBrowser();
        expectTapOutcome(row, openedBefore, alertsBefore);
    }

    // The web slider shows what it is asked to only when it is a web page.
    auto holder = std::make_shared<View>(Rect {0, 0, 320, 480});
    for (auto& row : test::strangeAddresses()) {
        SCOPED_TRACE('"' + row.url + '"');
        WebSliderViewController::popOut(row.url, holder);
        auto& slider = static_cast<HeadlessWebView&>(WebSliderViewController::shared()->webpageView()->backend());
        EXPECT_EQ(!slider.loads().empty() && slider.loads().back().url == row.url, row.page);
        slider.finishLoad();
    }
    WebSliderViewController::resetForTesting();
}

TEST_F(EntryScreenTest, PreviousAndNext)
{
    struct Case {
        int index;
        int entries;
        bool previous;
        bool next;
    };
    for (auto c : {Case {0, 5, false, true}, Case {4, 5, true, false}, Case {0, 1, false, false}}) {
        auto entries = feed->entries();
        entries.resize(size_t(c.entries));
        feed->setEntries(entries);
        auto entryScreen = open(c.index);
        EXPECT_EQ(control->isSegmentEnabled(0), c.previous) << c.index;
        EXPECT_EQ(control->isSegmentEnabled(1), c.next) << c.index;
        // A disabled segment does nothing.
        control->setSelectedSegmentIndex(c.previous ? 1 : 0);
        if (!c.next && !c.previous) {
            control->sendActionsForControlEvents(ControlEventValueChanged);
            EXPECT_EQ(navigation->topViewController(), entryScreen.get());
        }
    }

    for (int i = int(feed->entryCount()); i < 8; ++i)
        feed->addEntry(story(i));
    auto first = open(5);
    std::weak_ptr<EntryViewController> gone = first;
    control->setSelectedSegmentIndex(1);
    control->sendActionsForControlEvents(ControlEventValueChanged);
    first.reset();
    screen.settle();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto next = std::dynamic_pointer_cast<EntryViewController>(navigation->viewControllers()[1]);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->storyIndex(), 6);
    EXPECT_EQ(next->changePageButton(), control);
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(navigation->isTransitioning());
    ASSERT_FALSE(page(*next).loads().empty());
    EXPECT_NE(page(*next).loads().back().html->find("Story 6"), std::string::npos);

    control->setSelectedSegmentIndex(0);
    control->sendActionsForControlEvents(ControlEventValueChanged);
    screen.settle();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<EntryViewController>(navigation->viewControllers()[1])->storyIndex(), 5);

    // A screen made without the control (as the map makes it) shows none.
    auto alone = open(2, false);
    EXPECT_FALSE(alone->changePageButton());
}

// The bar slides away and back: a tap toggles it; scrolling hides it in mid-page unless the user
// brought it back with a tap, and brings it back at the top and the bottom of the page.
TEST_F(EntryScreenTest, HeaderBarOnTapAndWhileScrolling)
{
    auto entryScreen = open(2);
    page(*entryScreen).finishLoad();
    EXPECT_EQ(barFrame(), (Rect {0, 0, 320, 44}));

    // A real tap on the page reaches the screen through the window, which asks the page what is
    // under it (the page's own point: the page starts 20 points down the window). A tap on a link
    // or a control of the page (the play button) was for that, and leaves the bar.
    screen.tap({160, 250});
    ASSERT_EQ(page(*entryScreen).pendingScripts(), 1u);
    EXPECT_NE(page(*entryScreen).scripts().back().find("elementFromPoint"), std::string::npos);
    EXPECT_NE(page(*entryScreen).scripts().back().find("(160,230)"), std::string::npos) << page(*entryScreen).scripts().back();
    page(*entryScreen).answerScript("1");
    screen.wait(0.6);
    EXPECT_FALSE(entryScreen->navBarFrameIsHidden());
    EXPECT_EQ(barFrame(), (Rect {0, 0, 320, 44}));
    // Elsewhere the tap toggles the bar.
    screen.tap({160, 250});
    page(*entryScreen).answerScript("0");
    screen.wait(0.6);
    EXPECT_TRUE(entryScreen->navBarFrameIsHidden());
    EXPECT_EQ(barFrame(), (Rect {0, -44, 320, 44}));

    NotificationCenter::defaultCenter().post(SnoopWindow::singleTapNotification);
    screen.wait(0.6);
    EXPECT_FALSE(entryScreen->navBarFrameIsHidden());
    EXPECT_TRUE(entryScreen->tapped());
    EXPECT_EQ(barFrame(), (Rect {0, 0, 320, 44}));

    // Tapped: mid-page scrolling leaves the bar.
    autoHide(*entryScreen, "2000", "700");
    EXPECT_EQ(entryScreen->scrollPosition(), 700);
    EXPECT_EQ(barFrame(), (Rect {0, 0, 320, 44}));
    // The next layout clears it.
    entryScreen->resize();
    EXPECT_FALSE(entryScreen->tapped());
    autoHide(*entryScreen, "2000", "700");
    EXPECT_TRUE(entryScreen->navBarFrameIsHidden());
    EXPECT_EQ(barFrame(), (Rect {0, -44, 320, 44}));

    struct Case {
        const char* body;
        const char* offset;
        bool shows;
    };
    // At the top, and past the bottom (2000 - 460 - 1 = 1539).
    for (auto c : {Case {"2000", "0", true}, Case {"2000", "1539", false}, Case {"2000", "1540", true}, Case {"2000", "-5", true}}) {
        autoHide(*entryScreen, "2000", "700");
        LogCapture log;
        autoHide(*entryScreen, c.body, c.offset);
        EXPECT_EQ(!entryScreen->navBarFrameIsHidden(), c.shows) << c.offset;
        EXPECT_EQ(barFrame().y(), c.shows ? 0 : -44) << c.offset;
        EXPECT_EQ(log.containsMessage("Tapped"), c.shows) << c.offset;
    }
}

// The bar rests under the status bar, or at the window's top once an advertisement took the
// status bar away.
TEST_F(EntryScreenTest, BarRestingPlaceWithoutStatusBar)
{
    AppState::setAdDidHideStatusBar(true);
    Application::shared().setStatusBarHidden(true);
    auto entryScreen = open(1);
    EXPECT_EQ(EntryViewController::navBarStartPosition(), 0);
    NotificationCenter::defaultCenter().post(SnoopWindow::singleTapNotification);
    screen.wait(0.6);
    NotificationCenter::defaultCenter().post(SnoopWindow::singleTapNotification);
    screen.wait(0.6);
    auto& bar = *navigation->navigationBar();
    Animation::update();
    EXPECT_EQ(bar.convertPointTo({0, 0}, nullptr).y, 0);
}

// Media the shared player is playing shows its controls in the strip of the entry on screen.
TEST_F(EntryScreenTest, TheSharedPlayerShowsInTheStrip)
{
    auto elsewhere = std::make_shared<View>(Rect {0, 0, 320, 18});
    auto shared = MoviePlayerController::getMoviePlayer();
    shared->playVideoWithLink(*Link::create("http://media.example/ep.mp3", "enclosure", "audio/mpeg"), elsewhere);
    ASSERT_TRUE(shared->moviePlayer());
    static_cast<HeadlessMoviePlayer&>(shared->moviePlayer()->backend()).becomePlayable(60);
    screen.wait(0.5);
    ASSERT_EQ(shared->moviePlayer()->playbackState(), MoviePlaybackState::Playing);

    auto entryScreen = open(1);
    auto& strip = entryScreen->mediaPlayerContainer();
    EXPECT_FALSE(strip->isHidden());
    EXPECT_EQ(shared->moviePlayer()->view()->superview(), strip.get());
    EXPECT_EQ(shared->moviePlayer()->view()->frame(), strip->bounds());
}

// The first layout shows the page from its top; later ones bring the reader back to where they
// were once the rebuilt page has loaded.
TEST_F(EntryScreenTest, LayoutRestoresTheScrollPosition)
{
    auto entryScreen = open(2);
    page(*entryScreen).finishLoad();
    EXPECT_TRUE(page(*entryScreen).scripts().empty());
    autoHide(*entryScreen, "3000", "320");

    LogCapture log;
    screen.rotate(InterfaceOrientation::LandscapeLeft);
    screen.wait(1);
    EXPECT_TRUE(log.containsMessage(stringWithFormat("resizing webpage with %p", static_cast<const void*>(entryScreen.get()))));
    EXPECT_EQ(entryScreen->webView()->frame(), (Rect {0, 0, 480, 300}));
    EXPECT_EQ(control->frame(), (Rect {190, 2, 100, 28}));
    EXPECT_EQ(page(*entryScreen).loads().size(), 2u);
    page(*entryScreen).finishLoad();
    EXPECT_EQ(page(*entryScreen).scripts().back(), "window.scrollTo(0,320)");
    snapshot("entry-landscape");
}

// Back from the in-app browser, the previous/next control on the bar answers a finger again.
TEST_F(EntryScreenTest, NextByTouchAfterReturningFromTheBrowser)
{
    auto entryScreen = open(2);
    screen.tap({185, 42});
    screen.settle();
    auto shown = std::dynamic_pointer_cast<EntryViewController>(navigation->viewControllers().back());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->storyIndex(), 3);

    // A finger on a link in the page is also a tap the window hears.
    NotificationCenter::defaultCenter().post(SnoopWindow::singleTapNotification);
    shown->gotoWebpageView("http://gazette.example/more");
    screen.wait(1);
    ASSERT_EQ(navigation->topViewController(), browser.get());
    screen.tap({30, 42});
    screen.wait(1);
    ASSERT_EQ(navigation->topViewController(), shown.get());
    screen.tap({185, 42});
    screen.settle();
    auto next = std::dynamic_pointer_cast<EntryViewController>(navigation->viewControllers().back());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->storyIndex(), 4);
}

} // namespace
} // namespace kw
