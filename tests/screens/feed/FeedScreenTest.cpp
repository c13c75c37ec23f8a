#include "screens/feed/FeedTableViewController.h"

#include "app/GlobalVariables.h"
#include "app/NetworkCheck.h"
#include "feed/fetch/URLDownload.h"
#include "feed/model/Feed.h"
#include "feed/store/FeedArchiver.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/ProgressView.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/media/MoviePlayer.h"
#include "screens/browser/WebpageViewController.h"
#include "screens/common/ProgressBarView.h"
#include "screens/common/RefreshTableHeaderView.h"
#include "screens/entry/EntryViewController.h"
#include "screens/feed/FeedDataSource.h"
#include "screens/feed/VarietyTableCell.h"
#include "screens/feed/VarietyView.h"
#include "screens/media/MoviePlayerController.h"
#include "support/MainLoop.h"
#include "support/TempBundle.h"
#include "support/TempFolder.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>

namespace kw {
namespace {

using namespace std::chrono_literals;
using TestHTTPServer = test::TestHTTPServer;

struct Story {
    std::string guid;
    std::string title;
    std::string thumbnail = {};
    std::string extra = {};
};

std::string rss(const std::vector<Story>& stories, const std::string& padding = {})
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\">"
                      "<channel><title>Gazette</title><link>http://gazette.example/</link>\n";
    for (auto& story : stories) {
        xml += "<item><title>" + story.title + "</title><link>http://gazette.example/" + story.guid + "</link>"
            + "<description>The story of " + story.title + ", told in a few plain words for the list.</description>"
            + "<pubDate>Thu, 10 Dec 2026 21:15:00 +0000</pubDate><guid isPermaLink=\"false\">" + story.guid + "</guid>";
        if (!story.thumbnail.empty())
            xml += "<media:thumbnail url=\"" + story.thumbnail + "\"/>";
        xml += story.extra + "</item>\n";
    }
    xml += "</channel></rss>\n";
    if (!padding.empty())
        xml += "<!-- " + padding + " -->\n";
    return xml;
}

std::string png(int width, int height, std::uint32_t rgba)
{
    auto bytes = Image::imageWithColour(width, height, rgba)->pngRepresentation();
    return std::string(bytes->begin(), bytes->end());
}

// The feed screen with what it went through kept for the test to look at: the bar's value after
// each download progress call.
class RecordingFeedScreen : public FeedTableViewController {
public:
    using FeedTableViewController::FeedTableViewController;
    using FeedViewController::startProcessing;

    void feedParserLoadingCallback(FeedParser& parser) override
    {
        FeedTableViewController::feedParserLoadingCallback(parser);
        loading.push_back({ parser.feedDone(), progressBarView()->progressView()->progress() });
    }
    void feedParserDoneCallback(std::shared_ptr<Feed> feed) override
    {
        FeedTableViewController::feedParserDoneCallback(std::move(feed));
        ++completions;
    }
    void feedParserDidEndWithError() override
    {
        FeedTableViewController::feedParserDidEndWithError();
        ++failures;
    }

    struct Step {
        double done;
        double value;
    };
    std::vector<Step> loading;
    int completions = 0;
    int failures = 0;
};

// A feed tab as the app builds it (a navigation stack in a tab bar) on a headless screen with a
// manual clock, a configuration of the test's choosing, its own data folder and a local server.
class FeedScreenTest : public ::testing::Test {
protected:
    FeedScreenTest()
    {
        NetworkCheck::resetForTesting();
        m_savedData = Paths::dataFolder();
        Paths::setDataFolder(m_data.path());
        configure(Dictionary { { "configuration",
                                 Dictionary { { "row_title_red", 20 }, { "row_title_green", 40 }, { "row_title_blue", 90 }, { "row_desc_red", 90 },
                                              { "row_desc_green", 90 }, { "row_desc_blue", 90 }, { "header_bg_red", 40 }, { "header_bg_green", 70 },
                                              { "header_bg_blue", 120 }, { "ad_type", "" } } } });
        UserDefaults::resetStandardUserDefaults();
        URLDownload::setTimeout(3s);
    }
    ~FeedScreenTest() override
    {
        screen.window()->setRootViewController(nullptr);
        MoviePlayerController::resetForTesting();
        URLDownload::downloadQueue().cancelAllOperations();
        server.stop();
        FeedArchiver::waitForPendingWrites();
        URLDownload::setTimeout(URLDownload::defaultTimeout);
        UserDefaults::resetStandardUserDefaults();
        GlobalVariables::resetForTesting();
        Paths::setDataFolder(m_savedData);
        NetworkCheck::resetForTesting();
    }

    void configure(Value plist)
    {
        ASSERT_TRUE(PropertyList::writeFile(m_bundle.path() / "global.plist", plist, PropertyList::Format::XML));
        GlobalVariables::resetForTesting();
    }

    // What the server answers for a path: the handler runs on the server's thread.
    void serve(const std::string& path, TestHTTPServer::Handler handler)
    {
        std::lock_guard lock(m_routesMutex);
        m_routes[path] = std::move(handler);
    }
    void serveFeed(const std::string& path, std::string body)
    {
        serve(path, [body = std::move(body)](auto&, auto& connection) { connection.respond(200, body); });
    }
    int requestsFor(const std::string& path)
    {
        int count = 0;
        for (auto& request : server.requests())
            count += request.target == path;
        return count;
    }

    std::shared_ptr<RecordingFeedScreen> show(const std::string& path, const std::string& title = "News", int tabBarIndex = 3)
    {
        auto feedScreen = std::make_shared<RecordingFeedScreen>(server.url(path), title);
        feedScreen->setTabBarIndex(tabBarIndex);
        navigation = std::make_shared<NavigationController>(feedScreen);
        tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({ navigation });
        screen.window()->setRootViewController(tabs);
        screen.settle();
        return feedScreen;
    }

    bool waitFor(const std::function<bool()>& condition) { return platform.runUntil(condition, 20s); }

    void archive(const std::string& title, const std::vector<std::string>& guids)
    {
        auto feed = Feed::create();
        for (auto& guid : guids) {
            auto entry = Entry::create();
            entry->setGuid(guid);
            entry->setTitle("Archived " + guid);
            entry->setFormattedDescription("Kept from the last visit.");
            entry->setUpdated("Wed, 09 Dec 2026");
            feed->addEntry(entry);
        }
        FeedArchiver::archiveWithFeed(feed, title);
        FeedArchiver::waitForPendingWrites();
    }

    static std::vector<std::string> guids(const Feed& feed)
    {
        std::vector<std::string> result;
        for (auto& entry : feed.entries())
            result.push_back(entry->guid().value_or("-"));
        return result;
    }

    static std::shared_ptr<VarietyTableCell> row(FeedTableViewController& feedScreen, int index)
    {
        return std::dynamic_pointer_cast<VarietyTableCell>(feedScreen.tableView()->cellForRowAtIndexPath({ 0, index }));
    }

    // The fetch started on first appearance has ended and the header has settled.
    void finishFirstFetch(RecordingFeedScreen& feedScreen)
    {
        ASSERT_TRUE(waitFor([&] { return feedScreen.completions + feedScreen.failures > 0; }));
        screen.wait(1.5);
    }

    void snapshot(const std::string& name)
    {
        if (const char* folder = std::getenv("KW_FEED_PNG_DIR")) {
            EXPECT_TRUE(screen.writePNG(std::filesystem::path(folder) / (name + ".png"), 2));
        }
    }

    test::TempFolder m_data;
    test::TempBundle m_bundle;
    std::filesystem::path m_savedData;
    std::mutex m_routesMutex;
    std::map<std::string, TestHTTPServer::Handler> m_routes;

public:
    std::shared_ptr<FixedReachability> reachability = std::make_shared<FixedReachability>();
    test::MainLoop platform { reachability };
    HeadlessScreen screen;
    TestHTTPServer server { [this](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        TestHTTPServer::Handler handler;
        {
            std::lock_guard lock(m_routesMutex);
            auto found = m_routes.find(request.target);
            if (found != m_routes.end())
                handler = found->second;
        }
        if (handler)
            handler(request, connection);
        else
            connection.respond(404, "not here", "text/plain");
    } };
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<TabBarController> tabs;
};

// The stored feed is on screen in the very first frame, before any network work answers; the
// automatic fetch shows the header loading and the bar downloading.
TEST_F(FeedScreenTest, ArchivedRowsShowAtOnceWhileTheFirstFetchRuns)
{
    archive("News", { "a", "b", "c" });
    std::atomic<bool> release { false };
    serve("/feed", [&](auto&, TestHTTPServer::Connection& connection) {
        while (!release && connection.pause(10ms)) { }
        connection.respond(200, rss({ { "n1", "Fresh news" } }));
    });
    auto feedScreen = show("/feed");

    auto& table = *feedScreen->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_EQ(feedScreen->refreshHeaderView()->lastUpdatedLabel()->text(), "") << "no fetch has worked yet";
    ASSERT_TRUE(row(*feedScreen, 0));
    EXPECT_EQ(row(*feedScreen, 0)->headlineLabel()->text(), "Archived a");
    EXPECT_TRUE(feedScreen->reloading());
    EXPECT_FALSE(feedScreen->checkForRefresh());
    EXPECT_EQ(feedScreen->refreshHeaderView()->currentStatus(), RefreshTableHeaderView::Loading);
    EXPECT_EQ(table.contentOffset().y, -65);
    EXPECT_EQ(table.contentInset().top, 60);
    EXPECT_FALSE(feedScreen->progressBarView()->isHidden());
    EXPECT_EQ(feedScreen->progressBarView()->dataLabel()->text(), "Downloading...");
    EXPECT_EQ(feedScreen->progressBarView()->frame(), (Rect { 0, 367 - 49, 320, 49 }));
    EXPECT_TRUE(Application::shared().isNetworkActivityIndicatorVisible());
    EXPECT_EQ(table.frame(), (Rect { 0, 0, 320, 367 }));

    release = true;
    finishFirstFetch(*feedScreen);
    EXPECT_EQ(feedScreen->completions, 1);
    EXPECT_EQ(guids(*feedScreen->feed()), (std::vector<std::string> { "n1", "a", "b", "c" }));
    EXPECT_EQ(table.numberOfRowsInSection(0), 4);
    EXPECT_EQ(row(*feedScreen, 0)->headlineLabel()->text(), "Fresh news");
    EXPECT_TRUE(feedScreen->didOnloadRefresh());
    EXPECT_FALSE(feedScreen->reloading());
    EXPECT_TRUE(feedScreen->checkForRefresh());
    EXPECT_TRUE(feedScreen->progressBarView()->isHidden());
    EXPECT_EQ(table.contentInset().top, 0);
    EXPECT_EQ(feedScreen->refreshHeaderView()->currentStatus(), RefreshTableHeaderView::PullToRefresh);
    EXPECT_EQ(feedScreen->refreshHeaderView()->statusLabel()->text(), "Pull down to refresh...");
    EXPECT_FALSE(Application::shared().isNetworkActivityIndicatorVisible());
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("numStoriesKey_3"), "4");
    EXPECT_EQ(feedScreen->refreshHeaderView()->lastUpdatedLabel()->text().rfind("Last Updated: ", 0), 0u);

    FeedArchiver::waitForPendingWrites();
    auto stored = FeedArchiver::unarchiveWithTitle("News");
    ASSERT_TRUE(stored);
    EXPECT_EQ(guids(*stored), (std::vector<std::string> { "n1", "a", "b", "c" }));

    // Coming back to the tab shows the stored feed again and fetches no more by itself.
    screen.window()->setRootViewController(nullptr);
    screen.window()->setRootViewController(tabs);
    screen.settle();
    EXPECT_FALSE(feedScreen->reloading());
    EXPECT_EQ(requestsFor("/feed"), 1);
    EXPECT_EQ(feedScreen->tableView()->numberOfRowsInSection(0), 4);
}

// The configuration's max_stories caps what the merge keeps.
TEST_F(FeedScreenTest, TheMergeKeepsAtMostMaxStories)
{
    configure(Dictionary { { "configuration", Dictionary { { "max_stories", 3 } } } });
    archive("News", { "a", "b", "c" });
    serveFeed("/feed", rss({ { "n1", "One" }, { "n2", "Two" } }));
    auto feedScreen = show("/feed");
    finishFirstFetch(*feedScreen);
    EXPECT_EQ(guids(*feedScreen->feed()), (std::vector<std::string> { "n1", "n2", "a" }));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("numStoriesKey_3"), "3");
}

// With a Content-Length the bar shows the share received; without one it measures against the
// module's last download (75000 bytes the first time), stops at 0.95, and the size is recorded.
TEST_F(FeedScreenTest, TheBarFollowsTheDownloadWithAndWithoutALength)
{
    std::string padding(150000, 'x');
    std::string document = rss({ { "n1", "Big one" } }, padding);
    document.resize(150000, '\n');
    auto sendInPieces = [document](TestHTTPServer::Connection& connection, bool chunked) {
        if (chunked)
            connection.beginChunked();
        else
            connection.write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(document.size())
                             + "\r\nConnection: close\r\n\r\n");
        for (size_t at = 0; at < document.size(); at += 10000) {
            auto piece = std::string_view(document).substr(at, 10000);
            if (!(chunked ? connection.chunk(piece) : connection.write(piece)) || !connection.pause(15ms))
                return;
        }
        if (chunked)
            connection.endChunks();
    };
    serve("/chunked", [&](auto&, TestHTTPServer::Connection& connection) { sendInPieces(connection, true); });
    serve("/sized", [&](auto&, TestHTTPServer::Connection& connection) { sendInPieces(connection, false); });

    struct Case {
        const char* path;
        double expectedTotal;
        double cap;
        // This module's record of its last download size, when it has one.
        std::optional<std::string> recorded = std::nullopt;
    };
    // A damaged record (no download is -1 bytes long) is no better than none.
    for (auto c : { Case { "/sized", 150000, 1.0 }, Case { "/chunked", 75000, 0.95 }, Case { "/chunked", 75000, 0.95, "-1.000000" } }) {
        SCOPED_TRACE(std::string(c.path) + " after " + c.recorded.value_or("nothing"));
        if (c.recorded)
            UserDefaults::standardUserDefaults().setString("feedTotalKey_3", *c.recorded);
        else
            UserDefaults::standardUserDefaults().removeObjectForKey("feedTotalKey_3");
        auto feedScreen = show(c.path, std::string("Feed ") + c.path);
        finishFirstFetch(*feedScreen);
        ASSERT_EQ(feedScreen->completions, 1);
        ASSERT_GE(feedScreen->loading.size(), 4u);
        EXPECT_EQ(feedScreen->feedTotal(), c.expectedTotal);
        EXPECT_EQ(feedScreen->loading.front().value, 0) << "the first call only sets the length up";
        for (size_t i = 1; i < feedScreen->loading.size(); ++i) {
            auto& step = feedScreen->loading[i];
            EXPECT_NEAR(step.value, std::min(step.done / c.expectedTotal, c.cap), 1e-6) << "at byte " << step.done;
        }
        EXPECT_NEAR(feedScreen->loading.back().value, c.cap, 1e-6);
        EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("feedTotalKey_3"), "150000.000000");
    }

    // The next download without a length is measured against the last one's size.
    auto again = show("/chunked", "Again");
    finishFirstFetch(*again);
    EXPECT_EQ(again->feedTotal(), 150000);
    EXPECT_NEAR(again->loading.back().value, 0.95, 1e-6);
}

// Processing counts entries against the module's last count (20 without one) and never passes
// 1 - 1/n on increments.
TEST_F(FeedScreenTest, ProcessingStepsByTheLastEntryCount)
{
    serve("/feed", [](auto&, TestHTTPServer::Connection& connection) { connection.pause(30s); });
    auto feedScreen = show("/feed");
    struct Case {
        std::optional<std::string> recorded;
        double step;
    };
    // Counts no merge leaves (negative, past an int) are taken as none.
    for (auto c : { Case { "40", 0.025 }, Case { std::nullopt, 0.05 }, Case { "-4", 0.05 }, Case { "99999999999", 0.05 } }) {
        if (c.recorded)
            UserDefaults::standardUserDefaults().setString("numStoriesKey_3", *c.recorded);
        else
            UserDefaults::standardUserDefaults().removeObjectForKey("numStoriesKey_3");
        feedScreen->startProcessing();
        auto& progress = *feedScreen->progressBarView()->progressView();
        EXPECT_EQ(progress.progress(), 0);
        EXPECT_EQ(feedScreen->progressBarView()->dataLabel()->text(), "Processing...");
        feedScreen->feedParserIncrementProcessingProgress();
        EXPECT_NEAR(progress.progress(), c.step, 1e-9);
        for (int i = 0; i < 100; ++i)
            feedScreen->feedParserIncrementProcessingProgress();
        EXPECT_LT(progress.progress(), 1 - c.step + 1e-9);
        EXPECT_GT(progress.progress(), 1 - 2 * c.step - 1e-9);
    }
}

// Pulling the list past -65 and letting go starts a fetch with the header loading and the list
// inset by 60; a shorter pull does not, and neither does a pull while a fetch runs.
TEST_F(FeedScreenTest, PullPastTheThresholdAndReleaseRefreshes)
{
    // The server answers at once unless held, so the test can look at a fetch under way.
    std::atomic<bool> hold { false };
    serve("/feed", [&, body = rss({ { "n1", "One" }, { "n2", "Two" } })](auto&, TestHTTPServer::Connection& connection) {
        while (hold && connection.pause(5ms)) { }
        connection.respond(200, body);
    });
    auto feedScreen = show("/feed");
    finishFirstFetch(*feedScreen);
    ASSERT_EQ(requestsFor("/feed"), 1);
    EXPECT_EQ(feedScreen->tableView()->contentOffset().y, 0) << "the list went back up under the header";
    auto& table = *feedScreen->tableView();
    auto& header = *feedScreen->refreshHeaderView();

    // A short pull by finger: the header asks to pull further, and nothing starts.
    screen.touchDown({ 160, 150 });
    for (double y = 150; y <= 210; y += 5)
        screen.touchMove({ 160, y });
    EXPECT_GT(table.contentOffset().y, -65);
    EXPECT_LT(table.contentOffset().y, 0);
    EXPECT_EQ(header.currentStatus(), RefreshTableHeaderView::PullToRefresh);
    EXPECT_FALSE(header.isFlipped());
    screen.touchUp({ 160, 210 });
    screen.wait(1);
    EXPECT_FALSE(feedScreen->reloading());
    EXPECT_EQ(requestsFor("/feed"), 1);

    // A long one: the arrow turns, the header says release, and letting go fetches.
    hold = true;
    screen.touchDown({ 160, 120 });
    for (double y = 120; y <= 330; y += 5)
        screen.touchMove({ 160, y });
    EXPECT_LT(table.contentOffset().y, -65);
    EXPECT_TRUE(header.isFlipped());
    EXPECT_EQ(header.statusLabel()->text(), "Release to refresh...");
    screen.touchUp({ 160, 330 });
    EXPECT_TRUE(feedScreen->reloading());
    EXPECT_EQ(header.currentStatus(), RefreshTableHeaderView::Loading);
    screen.wait(0.5);
    EXPECT_NEAR(table.contentInset().top, 60, 1e-9);

    // Pulling again while it runs starts nothing more.
    table.setContentOffset({ 0, -80 });
    feedScreen->scrollViewDidEndDragging(table, false);
    hold = false;
    ASSERT_TRUE(waitFor([&] { return feedScreen->completions == 2; }));
    screen.wait(1.5);
    EXPECT_EQ(requestsFor("/feed"), 2);

    // The exact threshold: -64 is not far enough, -65 is.
    struct Case {
        double y;
        bool fetches;
    };
    for (auto c : { Case { -64, false }, Case { -65, true } }) {
        table.setContentOffset({ 0, c.y });
        feedScreen->scrollViewDidScroll(table);
        feedScreen->scrollViewDidEndDragging(table, true);
        EXPECT_EQ(feedScreen->reloading(), c.fetches) << c.y;
    }
    ASSERT_TRUE(waitFor([&] { return feedScreen->completions == 3; }));
    EXPECT_EQ(requestsFor("/feed"), 3);
}

// Ctrl+R and F5 refresh the list as a pull does: the header loading, the list inset under it;
// again while the fetch runs starts nothing more.
TEST_F(FeedScreenTest, CtrlRAndF5RefreshAsAPullDoes)
{
    std::atomic<bool> hold { false };
    serve("/feed", [&, body = rss({ { "n1", "One" } })](auto&, TestHTTPServer::Connection& connection) {
        while (hold && connection.pause(5ms)) { }
        connection.respond(200, body);
    });
    auto feedScreen = show("/feed");
    finishFirstFetch(*feedScreen);
    ASSERT_EQ(requestsFor("/feed"), 1);
    for (const char* key : { "ctrl+r", "F5" }) {
        SCOPED_TRACE(key);
        int requests = requestsFor("/feed");
        int completions = feedScreen->completions;
        hold = true;
        EXPECT_TRUE(screen.pressKey(key));
        EXPECT_TRUE(feedScreen->reloading());
        EXPECT_EQ(feedScreen->refreshHeaderView()->currentStatus(), RefreshTableHeaderView::Loading);
        screen.wait(0.5);
        EXPECT_NEAR(feedScreen->tableView()->contentInset().top, 60, 1e-9);
        EXPECT_TRUE(screen.pressKey(key));
        hold = false;
        ASSERT_TRUE(waitFor([&] { return feedScreen->completions == completions + 1; }));
        screen.wait(1.5);
        EXPECT_EQ(requestsFor("/feed"), requests + 1);
        EXPECT_FALSE(feedScreen->reloading());
    }
}

// A fetch that brings no feed puts the header and the bar back, keeps what was on screen and says
// why in a line heading the list; the header keeps the time of the last fetch that worked. The next
// fetch that brings a feed takes the line away and stamps the time.
TEST_F(FeedScreenTest, AFailedFetchSaysWhyAndKeepsTheRows)
{
    struct Case {
        const char* what;
        std::function<void(TestHTTPServer::Connection&)> answer;
        const char* line;
        bool endsWithError; // the transfer failed, rather than bringing something that is no feed
    };
    const Case cases[] = {
        { "cut short", [](auto& c) { c.write("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n<rss"); }, "Could not reach the server", true },
        { "closed without an answer", [](auto&) {}, "Could not reach the server", true },
        { "error page", [](auto& c) { c.respond(404, "<html><body><h1>Not Found</h1></body></html>", "text/html"); }, "The server answered 404", false },
        { "web page", [](auto& c) { c.respond(200, "<!DOCTYPE html><html><head><title>Home</title></head><body><p>Welcome</p></body></html>", "text/html"); },
          "This address is not a feed", false },
        { "empty answer", [](auto& c) { c.respond(200, ""); }, "The server sent an empty answer", false },
    };
    const std::string lastGood = "Last Updated: 03/07/2011 09:05:PM";
    std::regex stamp(R"(Last Updated: \d\d/\d\d/\d{4} \d\d:\d\d:(AM|PM))");
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        archive("News", { "a", "b" });
        UserDefaults::standardUserDefaults().setString(RefreshTableHeaderView::lastRefreshKey, lastGood);
        serve("/feed", [&](auto&, TestHTTPServer::Connection& connection) { c.answer(connection); });
        LogCapture log;
        auto feedScreen = show("/feed");
        finishFirstFetch(*feedScreen);
        EXPECT_EQ(feedScreen->failures, c.endsWithError ? 1 : 0);
        EXPECT_EQ(log.containsMessage("parser ended with error"), c.endsWithError);
        EXPECT_EQ(feedScreen->tableView()->numberOfRowsInSection(0), 2);
        EXPECT_FALSE(feedScreen->reloading());
        EXPECT_TRUE(feedScreen->checkForRefresh());
        EXPECT_FALSE(feedScreen->didOnloadRefresh()) << "the next appearance tries again";
        EXPECT_TRUE(feedScreen->progressBarView()->isHidden());
        EXPECT_EQ(feedScreen->tableView()->contentInset().top, 0);
        EXPECT_FALSE(Application::shared().isNetworkActivityIndicatorVisible());
        auto& header = *feedScreen->refreshHeaderView();
        EXPECT_EQ(header.statusLabel()->text(), "Pull down to refresh...");
        EXPECT_EQ(header.lastUpdatedLabel()->text(), lastGood) << "a failed fetch is no update";
        ASSERT_TRUE(feedScreen->fetchProblem());
        EXPECT_EQ(feedScreen->problemLine()->text(), c.line);
        EXPECT_EQ(feedScreen->tableView()->tableHeaderView(), feedScreen->problemLine());
        snapshot(std::string("failed-fetch-") + c.what);
        // Nothing of the page was merged: the archive holds what it held.
        FeedArchiver::waitForPendingWrites();
        EXPECT_EQ(guids(*FeedArchiver::unarchiveWithTitle("News")), (std::vector<std::string> { "a", "b" }));

        serveFeed("/feed", rss({ { "n1", "One" } }));
        feedScreen->refreshEntries();
        ASSERT_TRUE(waitFor([&] { return feedScreen->completions > (c.endsWithError ? 0 : 1); }));
        screen.wait(1.5);
        EXPECT_FALSE(feedScreen->fetchProblem());
        EXPECT_EQ(feedScreen->tableView()->tableHeaderView(), nullptr);
        EXPECT_EQ(feedScreen->tableView()->numberOfRowsInSection(0), 3);
        EXPECT_TRUE(std::regex_match(header.lastUpdatedLabel()->text(), stamp)) << header.lastUpdatedLabel()->text();
        EXPECT_NE(header.lastUpdatedLabel()->text(), lastGood);
    }
}

// Offline: no fetch starts, the header says so while pulling, one alert in the run, and letting
// go puts the header back a second later.
TEST_F(FeedScreenTest, WithoutNetworkNothingIsFetched)
{
    archive("News", { "a" });
    serveFeed("/feed", rss({ { "n1", "One" } }));
    reachability->setOffline();
    auto feedScreen = show("/feed");
    EXPECT_FALSE(feedScreen->reloading());
    EXPECT_TRUE(feedScreen->progressBarView()->isHidden());
    EXPECT_EQ(feedScreen->tableView()->numberOfRowsInSection(0), 1);
    auto& table = *feedScreen->tableView();
    table.setContentOffset({ 0, -90 });
    feedScreen->scrollViewDidScroll(table);
    EXPECT_EQ(feedScreen->refreshHeaderView()->statusLabel()->text(), "No Network Connection");
    feedScreen->scrollViewDidEndDragging(table, true);
    EXPECT_FALSE(feedScreen->reloading());
    screen.wait(1.5);
    EXPECT_EQ(requestsFor("/feed"), 0);
    EXPECT_EQ(platform.alerts().shown().size(), 1u);
}

// Offline, the stored rows show and nothing they point at is asked for: their thumbnails fail as
// they would from a server that is gone, and the archive keeps every entry.
TEST_F(FeedScreenTest, OfflineTheStoredRowsAskTheServerForNothing)
{
    auto stored = Feed::create();
    for (std::string guid : { "a", "b" }) {
        auto entry = Entry::create();
        entry->setGuid(guid);
        entry->setTitle("Archived " + guid);
        entry->setThumbnail(server.url("/t/" + guid + ".png"));
        stored->addEntry(entry);
    }
    FeedArchiver::archiveWithFeed(stored, "News");
    FeedArchiver::waitForPendingWrites();
    for (auto path : { "/t/a.png", "/t/b.png" })
        serve(path, [](auto&, TestHTTPServer::Connection& connection) { connection.respond(200, png(300, 200, 0x2abb6fff), "image/png"); });
    serveFeed("/feed", rss({ { "n1", "One" } }));
    reachability->setOffline();

    auto feedScreen = show("/feed");
    // Drawn as a display would, so the rows ask for their thumbnails.
    screen.render();
    screen.wait(1.5);
    EXPECT_EQ(feedScreen->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(row(*feedScreen, 0)->headlineLabel()->text(), "Archived a");
    EXPECT_TRUE(server.requests().empty()) << server.requests().front().target;
    EXPECT_FALSE(feedScreen->feed()->entries()[0]->thumbnailImage());
    FeedArchiver::waitForPendingWrites();
    auto kept = FeedArchiver::unarchiveWithTitle("News");
    ASSERT_TRUE(kept);
    EXPECT_EQ(guids(*kept), (std::vector<std::string> { "a", "b" }));
}

// Rows are laid out from the measured title: one line leaves room for a three-line summary,
// a longer title takes two lines and pushes the summary down; a thumbnail moves both labels right;
// a user's own timeline shows only its text, bold; colours come from the configuration.
TEST_F(FeedScreenTest, RowLayout)
{
    auto thumbnail = Image::imageWithColour(75, 50, 0x3366ccff);
    struct Case {
        const char* name;
        std::string title;
        bool withThumbnail;
        std::optional<std::string> type;
        Rect headline;
        Rect summary;
        int headlineLines;
        int summaryLines;
        bool headlineHidden;
    };
    std::string longTitle = "Council approves the new bridge and the cycle lanes after a long night of debate in the hall";
    Case cases[] = {
        { "short", "Frost tonight", false, std::nullopt, { 10, 5, 0, 0 }, { 10, 27, 280, 50 }, 1, 3, false },
        { "long", longTitle, false, std::nullopt, { 10, 5, 0, 38 }, { 10, 42, 280, 40 }, 2, 2, false },
        { "thumbnail", "Frost tonight", true, std::nullopt, { 85, 5, 200, 0 }, { 85, 27, 200, 50 }, 1, 3, false },
        { "search", "Frost tonight", true, std::string("twitterSearch"), { 58, 5, 227, 0 }, { 58, 27, 227, 50 }, 1, 3, false },
        { "timeline", "Frost tonight", false, std::string("twitterUserTimeline"), { 10, 5, 0, 0 }, { 10, 5, 280, 70 }, 1, 5, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = Entry::create();
        entry->setTitle(c.title);
        entry->setFormattedDescription("A summary long enough to fill a few lines of the row when it is laid out in the list.");
        entry->setType(c.type);
        if (c.withThumbnail)
            entry->setThumbnailImage(thumbnail);
        VarietyTableCell cell(TableViewCellStyle::Default, Colour::rgb255(20, 40, 90), std::nullopt, "cell");
        cell.setupCellWithEntry(entry, false);
        Rect headline = cell.headlineLabel()->frame();
        EXPECT_EQ(headline.x(), c.headline.x());
        EXPECT_EQ(headline.y(), c.headline.y());
        if (c.headline.width() > 0) {
            EXPECT_EQ(headline.width(), c.headline.width());
        }
        if (c.headline.height() > 0) {
            EXPECT_EQ(headline.height(), c.headline.height());
        }
        EXPECT_LE(headline.height(), 38);
        EXPECT_EQ(cell.summaryLabel()->frame(), c.summary);
        EXPECT_EQ(cell.headlineLabel()->numberOfLines(), c.headlineLines);
        EXPECT_EQ(cell.summaryLabel()->numberOfLines(), c.summaryLines);
        EXPECT_EQ(cell.headlineLabel()->isHidden(), c.headlineHidden);
        EXPECT_EQ(cell.headlineLabel()->textColour(), Colour::rgb255(20, 40, 90));
        EXPECT_EQ(cell.summaryLabel()->textColour(), c.headlineHidden ? Colour::rgb255(20, 40, 90) : Colour::gray());
        EXPECT_EQ(cell.accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
    }

    // A row with media or a place gets the detail button.
    auto podcast = Entry::create();
    podcast->setTitle("Episode");
    podcast->setLinks(LinkList { Link::create("http://media.example/ep.mp3", "enclosure", "audio/mpeg") });
    VarietyTableCell cell(TableViewCellStyle::Default, std::nullopt, std::nullopt, "cell");
    cell.setupCellWithEntry(podcast, true);
    EXPECT_EQ(cell.accessoryType(), TableViewCellAccessoryType::DetailDisclosureButton);
    EXPECT_EQ(cell.headlineLabel()->frame().x(), 45) << "the editing indent";
    EXPECT_EQ(cell.headlineLabel()->textColour(), Colour::darkGray());
    EXPECT_EQ(cell.summaryLabel()->textColour(), Colour::gray());

    // A finger on the row turns both labels white; lifting it puts the colours back.
    cell.setHighlighted(true);
    EXPECT_EQ(cell.headlineLabel()->textColour(), Colour::white());
    EXPECT_FALSE(cell.varietyView()->paintBackground());
    cell.setHighlighted(false);
    EXPECT_EQ(cell.headlineLabel()->textColour(), Colour::darkGray());
    EXPECT_TRUE(cell.varietyView()->paintBackground());
}

TEST(FeedThumbnails, FittedToTheirBox)
{
    struct Case {
        int width, height;
        double box;
        std::optional<std::pair<int, int>> fitted;
    };
    Case cases[] = {
        { 30, 20, 75, std::pair { 75, 50 } },   { 20, 100, 75, std::nullopt },     { 300, 150, 75, std::pair { 75, 38 } },
        { 26, 26, 48, std::pair { 48, 48 } },   { 25, 80, 75, std::nullopt },      { 100, 20, 75, std::pair { 75, 15 } },      { 120, 480, 48, std::pair { 12, 48 } },
    };
    for (auto& c : cases) {
        auto fitted = FeedDataSource::fittedThumbnail(*Image::imageWithColour(c.width, c.height, 0xff0000ff), c.box);
        ASSERT_EQ(fitted != nullptr, c.fitted.has_value()) << c.width << "x" << c.height;
        if (fitted) {
            EXPECT_EQ(std::pair(fitted->width(), fitted->height()), *c.fitted) << c.width << "x" << c.height;
        }
    }
}

// Thumbnails come through the shared download queue as rows show; each is fitted, kept on its
// entry, drawn in its row and archived. One too small is dropped and not asked for again.
TEST_F(FeedScreenTest, ThumbnailsArriveAndAreArchived)
{
    serve("/t/wide.png", [](auto&, TestHTTPServer::Connection& connection) { connection.respond(200, png(30, 20, 0x2a6fbbff), "image/png"); });
    serve("/t/thin.png", [](auto&, TestHTTPServer::Connection& connection) { connection.respond(200, png(20, 100, 0xbb2a2aff), "image/png"); });
    serve("/t/big.png", [](auto&, TestHTTPServer::Connection& connection) { connection.respond(200, png(300, 200, 0x2abb6fff), "image/png"); });
    serveFeed("/feed", rss({ { "w", "Wide", server.url("/t/wide.png") }, { "t", "Thin", server.url("/t/thin.png") },
                             { "b", "Big", server.url("/t/big.png") }, { "p", "Plain" } }));
    auto feedScreen = show("/feed");
    finishFirstFetch(*feedScreen);
    auto& entries = feedScreen->feed()->entries();
    ASSERT_EQ(entries.size(), 4u);
    ASSERT_TRUE(waitFor([&] { return entries[0]->thumbnailImage() && entries[2]->thumbnailImage() && requestsFor("/t/thin.png") == 1; }));
    screen.wait(0.5);
    EXPECT_EQ(entries[0]->thumbnailImage()->width(), 75);
    EXPECT_EQ(entries[0]->thumbnailImage()->height(), 50);
    EXPECT_EQ(entries[2]->thumbnailImage()->width(), 75);
    EXPECT_FALSE(entries[1]->thumbnailImage());
    EXPECT_TRUE(feedScreen->dataSource()->imagesDidDownload().contains("t")) << "the small one stays recorded";
    EXPECT_FALSE(feedScreen->dataSource()->imagesDidDownload().contains("w"));
    EXPECT_EQ(row(*feedScreen, 0)->headlineLabel()->frame().x(), 85);

    // Showing the rows again asks for nothing more.
    feedScreen->tableView()->reloadData();
    screen.wait(0.5);
    EXPECT_EQ(requestsFor("/t/thin.png"), 1);
    EXPECT_EQ(requestsFor("/t/wide.png"), 1);

    FeedArchiver::waitForPendingWrites();
    auto stored = FeedArchiver::unarchiveWithTitle("News");
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->entries()[0]->thumbnailImage());
    EXPECT_EQ(stored->entries()[0]->thumbnailImage()->width(), 75);
    EXPECT_TRUE(stored->entries()[2]->thumbnailImage());
    snapshot("feed-thumbnails");
}

// A thumbnail asked for a row whose entry moved down (a merge put fresh entries on top) goes to
// that entry, not to whatever now sits in the row.
TEST_F(FeedScreenTest, AThumbnailFindsItsEntryAfterTheRowsMoved)
{
    std::atomic<bool> release { false };
    serve("/t/a.png", [&](auto&, TestHTTPServer::Connection& connection) {
        while (!release && connection.pause(10ms)) { }
        connection.respond(200, png(60, 60, 0x2a6fbbff), "image/png");
    });
    serveFeed("/feed", rss({ { "fresh", "Fresh" } }));
    auto feed = Feed::create();
    auto archived = Entry::create();
    archived->setGuid("a");
    archived->setTitle("Archived");
    archived->setThumbnail(server.url("/t/a.png"));
    feed->addEntry(archived);
    FeedArchiver::archiveWithFeed(feed, "News");
    FeedArchiver::waitForPendingWrites();

    auto feedScreen = show("/feed");
    finishFirstFetch(*feedScreen);
    ASSERT_EQ(guids(*feedScreen->feed()), (std::vector<std::string> { "fresh", "a" }));
    release = true;
    ASSERT_TRUE(waitFor([&] { return feedScreen->feed()->entries()[1]->thumbnailImage() != nullptr; }));
    EXPECT_FALSE(feedScreen->feed()->entries()[0]->thumbnailImage());
}

// A tap on a row with an audio enclosure plays it in the strip at the bottom of the list and
// does not open the entry; a row that links to a feed opens it as a nested list; a row that links
// to a video page goes to the browser (which comes later: for now a log line).
TEST_F(FeedScreenTest, RowTaps)
{
    serveFeed("/feed",
              rss({ { "pod", "Episode 42", "", "<enclosure url=\"http://media.example/ep42.mp3\" length=\"100\" type=\"audio/mpeg\"/>" },
                    { "nest", "More from the valley" }, { "vid", "A video" }, { "plain", "Plain story" } }));
    serveFeed("/nested", rss({ { "inner", "Inside the nested feed" } }));
    auto feedScreen = show("/feed");
    finishFirstFetch(*feedScreen);
    auto& entries = feedScreen->feed()->entries();
    entries[1]->setLinks(LinkList { Link::create(server.url("/nested"), "alternate", "application/atom+xml") });
    entries[2]->setLinks(LinkList { Link::create("http://www.youtube.com/watch?v=abc", "alternate", "text/html") });

    LogCapture log;
    // Left of the "Loading Audio..." box, which stays over the middle until the stream loads.
    auto rowCentre = [](int index) { return Point { 40, 20 + 44 + 95.0 * index + 47 }; };
    screen.tap(rowCentre(0));
    screen.wait(0.5);
    ASSERT_TRUE(feedScreen->moviePlayer());
    EXPECT_EQ(feedScreen->moviePlayer()->contentURL(), "http://media.example/ep42.mp3");
    EXPECT_FALSE(feedScreen->mediaPlayerView()->isHidden());
    EXPECT_EQ(feedScreen->mediaPlayerView()->frame(), (Rect { 0, 367 - 18, 320, 18 }));
    EXPECT_EQ(feedScreen->currentRow(), 0);
    EXPECT_FALSE(log.containsMessage("entries for feed controller " + stringWithFormat("%p", feedScreen->feed().get())));

    // A video page opens in the shared in-app browser, as opened from a list.
    auto browser = std::make_shared<WebpageViewController>();
    WebpageViewController::setShared(browser);
    screen.tap(rowCentre(2));
    screen.wait(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->viewControllers()[1], browser);
    EXPECT_EQ(browser->entryURL(), "http://www.youtube.com/watch?v=abc");
    EXPECT_EQ(browser->parentController(), "root");
    EXPECT_EQ(browser->storyIndex(), 2);
    EXPECT_EQ(browser->feed(), feedScreen->feed());
    navigation->popViewControllerAnimated(false);
    screen.settle();
    WebpageViewController::setShared(nullptr);

    // A plain story opens its entry screen, told that audio is playing in the strip.
    screen.tap(rowCentre(3));
    screen.wait(1);
    EXPECT_TRUE(log.containsMessage("entries for feed controller " + stringWithFormat("%p", feedScreen->feed().get())));
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto entryScreen = std::dynamic_pointer_cast<EntryViewController>(navigation->viewControllers()[1]);
    ASSERT_TRUE(entryScreen);
    EXPECT_EQ(entryScreen->storyIndex(), 3);
    EXPECT_EQ(entryScreen->feed(), feedScreen->feed());
    EXPECT_TRUE(entryScreen->showPlayer());
    EXPECT_EQ(entryScreen->changePageButton(), feedScreen->changePageButton());
    navigation->popViewControllerAnimated(false);
    screen.settle();
    entryScreen.reset();
    // Coming back, the list read its feed again from the archive.
    feedScreen->feed()->entries()[1]->setLinks(LinkList { Link::create(server.url("/nested"), "alternate", "application/atom+xml") });

    screen.tap(rowCentre(1));
    screen.wait(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto nested = std::dynamic_pointer_cast<FeedTableViewController>(navigation->viewControllers()[1]);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->feedKey(), "More_from_the_valley");
    EXPECT_EQ(nested->title(), std::optional<std::string>(""));
    EXPECT_EQ(nested->tabBarIndex(), 0);
    EXPECT_EQ(nested->rssFeedUrl(), server.url("/nested"));
    ASSERT_TRUE(waitFor([&] { return nested->didOnloadRefresh(); }));
    EXPECT_EQ(guids(*nested->feed()), std::vector<std::string> { "inner" });
    FeedArchiver::waitForPendingWrites();
    EXPECT_TRUE(FeedArchiver::unarchiveWithTitle("More_from_the_valley"));
}

// Turning the device lays the rows out again for the wider list and hides the navigation bar;
// turning back restores both.
TEST_F(FeedScreenTest, RotationRelaysOutTheRows)
{
    serveFeed("/feed", rss({ { "a", "A story whose title is long enough to wrap onto a second line in portrait" } }));
    auto feedScreen = show("/feed");
    finishFirstFetch(*feedScreen);
    auto portraitWidth = row(*feedScreen, 0)->summaryLabel()->frame().width();
    EXPECT_EQ(portraitWidth, 280);

    screen.rotate(InterfaceOrientation::LandscapeLeft);
    screen.wait(1);
    EXPECT_EQ(feedScreen->tableView()->frame().height(), 251);
    EXPECT_EQ(feedScreen->tableView()->frame().width(), 480);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    ASSERT_TRUE(row(*feedScreen, 0));
    EXPECT_EQ(row(*feedScreen, 0)->summaryLabel()->frame().width(), 440);
    EXPECT_EQ(feedScreen->progressBarView()->frame(), (Rect { 0, 251 - 49, 480, 49 }));
    snapshot("feed-landscape");

    screen.rotate(InterfaceOrientation::Portrait);
    screen.wait(1);
    EXPECT_EQ(feedScreen->tableView()->frame(), (Rect { 0, 0, 320, 367 }));
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_EQ(row(*feedScreen, 0)->summaryLabel()->frame().width(), 280);
}

// The screen going away while its feed downloads, or while thumbnails are on their way, leaves
// their late answers with nobody to call: nothing crashes and nothing touches the freed screen.
TEST_F(FeedScreenTest, TheScreenGoingAwayMidDownloadDropsTheLateAnswers)
{
    std::atomic<bool> release { false };
    auto slow = [&](std::string body, std::string type) {
        return [&release, body = std::move(body), type = std::move(type)](auto&, TestHTTPServer::Connection& connection) {
            while (!release && connection.pause(5ms)) { }
            connection.respond(200, body, type);
        };
    };
    serve("/t/1.png", slow(png(40, 40, 0x112233ff), "image/png"));
    serve("/t/2.png", slow(png(40, 40, 0x445566ff), "image/png"));
    serve("/slow", slow(rss({ { "late", "Late" } }), "text/xml"));
    archive("News", {});
    auto feed = Feed::create();
    for (int i = 1; i <= 2; ++i) {
        auto entry = Entry::create();
        entry->setGuid("t" + std::to_string(i));
        entry->setTitle("With thumbnail");
        entry->setThumbnail(server.url("/t/" + std::to_string(i) + ".png"));
        feed->addEntry(entry);
    }
    FeedArchiver::archiveWithFeed(feed, "Slow");
    FeedArchiver::waitForPendingWrites();

    std::weak_ptr<FeedTableViewController> gone;
    {
        auto feedScreen = show("/slow", "Slow");
        gone = feedScreen;
        ASSERT_TRUE(feedScreen->parser());
        ASSERT_TRUE(waitFor([&] { return requestsFor("/slow") == 1 && requestsFor("/t/1.png") == 1; }));
        screen.window()->setRootViewController(nullptr);
        navigation = nullptr;
        tabs = nullptr;
    }
    screen.settle();
    EXPECT_TRUE(gone.expired()) << "nothing under way keeps the screen";
    release = true;
    // The parser finishes and the thumbnail in flight arrives (or is cancelled) with nobody left.
    platform.runUntil([] { return false; }, 1500ms);
    FeedArchiver::waitForPendingWrites();
    auto stored = FeedArchiver::unarchiveWithTitle("Slow");
    ASSERT_TRUE(stored);
    EXPECT_EQ(guids(*stored), (std::vector<std::string> { "t1", "t2" })) << "no merge after the screen went";
    EXPECT_FALSE(stored->entries()[0]->thumbnailImage());
}

// A feed tab with thumbnails, drawn: looked at by eye (KW_FEED_PNG_DIR) and checked for the
// row background, a thumbnail's colour and the title's ink.
TEST_F(FeedScreenTest, AFeedTabLooksLikeANewsList)
{
    std::uint32_t colours[] = { 0x2a6fbbff, 0xc0392bff, 0x27ae60ff, 0x8e44adff, 0xd35400ff };
    std::vector<Story> stories;
    const char* titles[] = { "Council approves new bridge and cycle lanes", "Frost warning tonight",
                             "Harbour festival returns this weekend with fireworks over the water", "School choir wins regional final",
                             "Market hall reopens" };
    for (int i = 0; i < 5; ++i) {
        std::string path = "/t/" + std::to_string(i) + ".png";
        serve(path, [colour = colours[i]](auto&, TestHTTPServer::Connection& connection) {
            connection.respond(200, png(120, 90, colour), "image/png");
        });
        stories.push_back({ "s" + std::to_string(i), titles[i], i == 1 ? "" : server.url(path) });
    }
    serveFeed("/feed", rss(stories));
    auto feedScreen = show("/feed");
    finishFirstFetch(*feedScreen);
    ASSERT_TRUE(waitFor([&] {
        int ready = 0;
        for (auto& entry : feedScreen->feed()->entries())
            ready += entry->thumbnailImage() != nullptr;
        return ready >= 3;
    }));
    screen.wait(0.5);
    snapshot("feed-tab");
    auto canvas = screen.render(1);
    // Row 0's thumbnail sits centred in its box at (5, 10) of the row (75 x 56 for a 120 x 90 image).
    EXPECT_EQ(canvas->pixelAt(5 + 37, 64 + 10 + 37), 0x2a6fbbffu);
    // Row 1 has no thumbnail: its title starts at x 10.
    EXPECT_EQ(row(*feedScreen, 1)->headlineLabel()->frame().x(), 10);
    EXPECT_EQ(row(*feedScreen, 0)->headlineLabel()->text(), "Council approves new bridge and cycle lanes");
}

} // namespace
} // namespace kw
