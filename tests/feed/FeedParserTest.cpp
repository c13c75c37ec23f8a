/*
 * Tests drive FeedParser against a local HTTP server and check which delegate callbacks arrive, in
 * what order, on which thread, and what feed results. The Screen delegate records each callback.
 * The fixture's run helper creates a parser, drops the caller's reference, and pumps the main loop
 * until one final callback arrives. The cases cover content-length, chunked, redirected and
 * unrequested-gzip answers, the request headers, non-feed bodies and transport failures. They also
 * cover the inactivity timer under a virtual clock, the body size limit, the deadline, partial
 * bodies, two parsers at once and URL normalisation.
 */
#include "feed/fetch/FeedParser.h"

#include "platform/foundation/Log.h"
#include "support/MainLoop.h"
#include "support/TestHTTPServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

namespace kw {
namespace {

using namespace std::chrono_literals;
using test::TestHTTPServer;

// Builds an RSS 2.0 channel with count items titled "Item i" with guid "gi"; tests use its size as
// the expected feedTotal when the server sends a Content-Length.
std::string rssWithItems(int count)
{
    std::string body = R"(<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><link>http://feed.example/</link>)";
    for (int i = 0; i < count; ++i)
        body += "<item><title>Item " + std::to_string(i) + "</title><guid>g" + std::to_string(i) + "</guid></item>";
    return body + "</channel></rss>";
}

// Records the callbacks, checking each arrives on the main thread.
class Screen : public FeedParserDelegate {
public:
    void feedParserStartedCallback(FeedParser&) override { note("started"); }
    void feedParserLoadingCallback(FeedParser& parser) override
    {
        note("loading");
        // Every loading callback appends feedTotal, but tests compare only the first one; it is -1
        // when no length is known, as for chunked or decoded answers.
        totals.push_back(parser.feedTotal());
        ++loadings;
    }
    void feedParserProcessingCallback(FeedParser&) override { note("processing"); }
    void feedParserIncrementProcessingProgress() override { note("increment"); }
    void feedParserDoneCallback(std::shared_ptr<Feed> f) override
    {
        note("done");
        feed = std::move(f);
    }
    void feedParserDidEndWithError() override
    {
        note("error");
        // running is weak so the delegate never keeps the parser alive; when it is unset or
        // already expired, errorMessage stays empty.
        if (auto parser = running.lock())
            errorMessage = parser->errorMessage();
    }

    void note(const char* event)
    {
        // The thread check is recorded rather than asserted, so run() can report it with the URL
        // once the run has ended.
        if (!RunLoop::main()->isMainThread())
            offMain = true;
        // Runs of the same callback are collapsed so the order reads plainly.
        if (events.empty() || events.back() != event)
            events.push_back(event);
        // Both final callbacks count, so run() can check that a run ends in exactly one of them
        // and never both.
        if (std::string(event) == "done" || std::string(event) == "error")
            ++finals;
    }
    bool ended() const { return finals > 0; }

    std::vector<std::string> events;
    std::vector<float> totals;
    // Unlike events, which collapses repeats, this counts every loading callback; tests wait on it
    // to see that a new piece of data was handled.
    std::atomic<int> loadings { 0 };
    int finals = 0;
    bool offMain = false;
    std::shared_ptr<Feed> feed;
    std::weak_ptr<FeedParser> running;
    std::optional<std::string> errorMessage;
};

class FeedParserThreads : public ::testing::Test {
protected:
    std::shared_ptr<Screen> run(const std::string& url, std::chrono::milliseconds timeout = 30s)
    {
        auto screen = std::make_shared<Screen>();
        auto parser = FeedParser::create(url, screen);
        screen->running = parser;
        parser->setRequestTimeout(timeout);
        parser->parse();
        // From here only the run holds the parser, so screen->running can lock only while the run
        // is still alive.
        parser.reset(); // the run keeps itself alive
        EXPECT_TRUE(m_main.runUntil([&] { return screen->ended(); })) << url;
        // Draining the queue after the first final callback lets a stray second one reach finals
        // before the count is checked.
        m_main.loop().runUntilIdle();
        EXPECT_EQ(screen->finals, 1) << url << ": exactly one final callback";
        EXPECT_FALSE(screen->offMain) << url;
        return screen;
    }
    test::MainLoop m_main;
};

// Because repeats collapse, "loading" and "increment" stand for any number of those callbacks, and
// "increment" appears only when at least one entry was processed.
const std::vector<std::string> successfulRun { "started", "loading", "processing", "increment", "done" };

TEST_F(FeedParserThreads, AnswersThatEndInAFeed)
{
    std::string big = rssWithItems(3);
    // A 10 MiB comment before the channel's end makes the body large while keeping exactly three
    // items, so the expected total is big.size().
    big.insert(big.find("</channel>"), "<!--" + std::string(10 * 1024 * 1024, 'p') + "-->");
    TestHTTPServer server([&](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        if (request.target == "/length")
            connection.respond(200, rssWithItems(3));
        else if (request.target == "/chunked") {
            connection.beginChunked();
            std::string body = rssWithItems(3);
            connection.chunk(body.substr(0, 40));
            connection.chunk(body.substr(40));
            connection.endChunks();
        } else if (request.target == "/moved")
            connection.respond(301, "", "text/html", "Location: /length\r\n");
        else if (request.target == "/gzip-unasked")
            connection.respond(200, test::gzipped(rssWithItems(3)), "text/xml", "Content-Encoding: gzip\r\n");
        else if (request.target == "/big")
            connection.respond(200, big);
    });
    // total is the first feedTotal expected and entries the item count; -1 marks an answer whose
    // length is unknown to the parser.
    struct Case {
        const char* path;
        float total;
        size_t entries;
    };
    Case cases[] = {
        { "/length", static_cast<float>(rssWithItems(3).size()), 3 },
        { "/chunked", -1, 3 },
        { "/moved", static_cast<float>(rssWithItems(3).size()), 3 },
        { "/big", static_cast<float>(big.size()), 3 },
        // The server compressed it without being asked: decoded, and no length is known for that.
        { "/gzip-unasked", -1, 3 },
    };
    for (auto& c : cases) {
        auto screen = run(server.url(c.path));
        EXPECT_EQ(screen->events, successfulRun) << c.path;
        ASSERT_TRUE(screen->feed) << c.path;
        EXPECT_EQ(screen->feed->entryCount(), c.entries) << c.path;
        EXPECT_EQ(screen->totals.front(), c.total) << c.path;
    }
}

TEST_F(FeedParserThreads, SendsOnlyTheAppsUserAgent)
{
    TestHTTPServer server([](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) { connection.respond(200, rssWithItems(1)); });
    run(server.url("/feed.xml"));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The header must be exactly this string, and the loop below fails on any header other than
    // these four names.
    EXPECT_EQ(requests[0].header("User-Agent"), "Tessaly Native i-Phone App Feed Reader 1.0");
    for (auto& [name, value] : requests[0].headers)
        EXPECT_TRUE(name == "Host" || name == "User-Agent" || name == "Accept" || name == "Accept-Encoding") << name << ": " << value;
}

TEST_F(FeedParserThreads, BodiesWithoutAFeedStillEndInOne)
{
    TestHTTPServer server([](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        if (request.target == "/missing")
            connection.respond(404, "<html><body><h1>Not Found</h1></body></html>", "text/html");
        else
            connection.respond(200, "");
    });
    for (const char* path : { "/missing", "/empty" }) {
        auto screen = run(server.url(path));
        EXPECT_EQ(screen->events, (std::vector<std::string> { "started", "loading", "processing", "done" })) << path;
        ASSERT_TRUE(screen->feed);
        EXPECT_EQ(screen->feed->entryCount(), 0u) << path;
    }
}

TEST_F(FeedParserThreads, TransportFailuresEndWithTheErrorCallback)
{
    TestHTTPServer server([](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        if (request.target == "/silent") {
            connection.pause(30s);
            return;
        }
        // Announces 5000 bytes but sends only the first 60 and returns, so the body ends far short
        // of its length.
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + rssWithItems(1).substr(0, 60));
    });
    std::uint16_t closedPort = 0;
    {
        // The server lives only for this block, so its port is closed when the refused case
        // connects.
        TestHTTPServer gone([](const TestHTTPServer::Request&, TestHTTPServer::Connection&) {});
        closedPort = gone.port();
    }
    // An 800 ms request timeout against a server that waits 30 s ends in error before any data, so
    // no "loading" appears.
    auto silent = run(server.url("/silent"), 800ms);
    EXPECT_EQ(silent->events, (std::vector<std::string> { "started", "error" }));
    // Connecting to the closed port must fail; the parser's error message is expected to mention
    // the connection, matched case-free on its first letter.
    auto refused = run("http://127.0.0.1:" + std::to_string(closedPort) + "/feed");
    EXPECT_EQ(refused->events, (std::vector<std::string> { "started", "error" }));
    // The reason stays with the parser, for whoever reports the failure.
    EXPECT_THAT(refused->errorMessage.value_or(""), ::testing::HasSubstr("onnect"));
    auto cut = run(server.url("/cut"));
    EXPECT_EQ(cut->events, (std::vector<std::string> { "started", "loading", "error" }));
    // An ftp URL ends in error with a message set, and the capture checks that the failure was
    // also logged.
    LogCapture capture;
    auto unusable = run("ftp://not.http.example/feed");
    EXPECT_EQ(unusable->events, (std::vector<std::string> { "started", "error" }));
    EXPECT_TRUE(unusable->errorMessage);
    EXPECT_TRUE(capture.containsMessage("connection did fail with error!"));
}

TEST_F(FeedParserThreads, TrickleKeepsTheInactivityTimerAtBay)
{
    std::string body = rssWithItems(2);
    std::atomic<int> sent { 0 };
    TestHTTPServer server([&](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) {
        connection.beginChunked();
        // Sends the body in 50-byte chunks, 30 ms apart in real time, while the test moves the
        // virtual clock.
        for (size_t at = 0; at < body.size(); at += 50) {
            connection.chunk(body.substr(at, 50));
            ++sent;
            connection.pause(30ms);
        }
        connection.endChunks();
    });
    auto screen = std::make_shared<Screen>();
    auto parser = FeedParser::create(server.url("/trickle"), screen);
    parser->parse();
    // Every piece of data re-arms the 20-second timer: fifteen seconds between pieces never let it
    // fire, though far more than twenty pass in all.
    // Data handled while the clock moves re-arms the timer at that moment, so only loadings after
    // an advance allow the next one.
    int seen = 0;
    int advances = 0;
    // Each round waits for a new loading, then advances 15 s; since each piece re-armed the 20 s
    // timer, 15 s never reaches it. seen is taken after the advance, so a loading that arrived
    // during it does not release the next round.
    while (!screen->ended()) {
        ASSERT_TRUE(m_main.runUntil([&] { return screen->loadings > seen || screen->ended(); }));
        m_main.loop().advance(15s);
        ++advances;
        seen = screen->loadings;
    }
    EXPECT_EQ(screen->events.back(), "done");
    EXPECT_EQ(screen->feed->entryCount(), 2u);
    // At least two advances, 30 s in all, shows the run outlived one full 20 s period.
    EXPECT_GT(advances * 15, 20);
}

TEST_F(FeedParserThreads, EndlessBodyIsCutOffAndWhatArrivedIsParsed)
{
    // A stream that never ends keeps both timers quiet; only the size limit stops it.
    TestHTTPServer server([](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) {
        connection.beginChunked();
        connection.chunk(R"(<?xml version="1.0"?><rss version="2.0"><channel>)");
        for (int i = 0; i < 100000; ++i) {
            // Keeps writing items until chunk returns false, so the server stops once the client
            // no longer takes data.
            if (!connection.chunk("<item><title>Item " + std::to_string(i) + "</title><guid>g" + std::to_string(i) + "</guid></item>"))
                break;
        }
    });
    auto screen = std::make_shared<Screen>();
    auto parser = FeedParser::create(server.url("/endless"), screen);
    // At 64 KiB and about 51 bytes per item, over a thousand items arrive, so the 100 entries show
    // a separate cap on stories.
    parser->setMaximumBodySize(64 * 1024);
    parser->parse();
    ASSERT_TRUE(m_main.runUntil([&] { return screen->ended(); }));
    m_main.loop().runUntilIdle();
    EXPECT_EQ(screen->finals, 1);
    EXPECT_EQ(screen->events, successfulRun);
    EXPECT_EQ(parser->feedDone(), 64 * 1024) << "the limit, and not a byte past it";
    ASSERT_TRUE(screen->feed);
    EXPECT_EQ(screen->feed->entryCount(), 100u) << "the items that arrived, up to the story limit";
}

// A small compressed answer can decode to any size: the limit counts the decoded bytes.
TEST_F(FeedParserThreads, CompressedBodyIsCutOffAtTheLimitOnceDecoded)
{
    std::string body = rssWithItems(3);
    // Four MiB of spaces compress below 64 KiB, as asserted below, while the 256 KiB limit lies
    // between the compressed and decoded sizes. feedDone reaching exactly 256 KiB shows decoded
    // bytes are counted, and the three items before the comment still parse.
    body.insert(body.find("</channel>"), "<!--" + std::string(4 * 1024 * 1024, ' ') + "-->");
    std::string compressed = test::gzipped(body);
    ASSERT_LT(compressed.size(), 64u * 1024);
    TestHTTPServer server([&](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) {
        connection.respond(200, compressed, "text/xml", "Content-Encoding: gzip\r\n");
    });
    auto screen = std::make_shared<Screen>();
    auto parser = FeedParser::create(server.url("/bomb"), screen);
    parser->setMaximumBodySize(256 * 1024);
    parser->parse();
    ASSERT_TRUE(m_main.runUntil([&] { return screen->ended(); }));
    m_main.loop().runUntilIdle();
    EXPECT_EQ(screen->events, successfulRun);
    EXPECT_EQ(parser->feedDone(), 256 * 1024);
    ASSERT_TRUE(screen->feed);
    EXPECT_EQ(screen->feed->entryCount(), 3u);
}

// Bytes that keep coming, however slowly, keep both timers quiet; the deadline ends the run, as a
// failure that says why.
TEST_F(FeedParserThreads, DeadlineEndsADownloadThatNeverStalls)
{
    TestHTTPServer server([](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) {
        connection.beginChunked();
        // Sends one "<" every 50 ms, up to 100 times (about 5 s), stopping early once chunk or
        // pause returns false; the 500 ms deadline must end it well within the 3 s bound checked
        // below.
        for (int i = 0; i < 100 && connection.chunk("<") && connection.pause(50ms); ++i) { }
    });
    auto screen = std::make_shared<Screen>();
    auto parser = FeedParser::create(server.url("/trickle"), screen);
    screen->running = parser;
    parser->setDeadline(500ms);
    auto start = std::chrono::steady_clock::now();
    parser->parse();
    ASSERT_TRUE(m_main.runUntil([&] { return screen->ended(); }));
    m_main.loop().runUntilIdle();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(screen->events, (std::vector<std::string> { "started", "loading", "error" }));
    // The failure message states the deadline in milliseconds.
    EXPECT_EQ(screen->errorMessage, "The download took longer than 500 milliseconds.");
}

TEST_F(FeedParserThreads, StallAfterHalfTheBodyParsesWhatArrived)
{
    std::string body = rssWithItems(4);
    // "<item><title>Item 2" is 19 characters, so half + 20 ends one character after the title
    // text, before its closing tag is complete.
    size_t half = body.find("<item><title>Item 2");
    TestHTTPServer server([&](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, half + 20));
        connection.pause(60s);
    });
    auto screen = std::make_shared<Screen>();
    auto parser = FeedParser::create(server.url("/stall"), screen);
    parser->parse();
    // After the data has been handled, 19 s of virtual silence must not end the run, and the 20th
    // second lets the inactivity timer fire; the partial body then parses into done rather than
    // error.
    ASSERT_TRUE(m_main.runUntil([&] { return screen->loadings >= 2; }));
    m_main.loop().advance(19s);
    EXPECT_FALSE(screen->ended());
    m_main.loop().advance(1s);
    ASSERT_TRUE(m_main.runUntil([&] { return screen->ended(); }));
    EXPECT_EQ(screen->events, successfulRun);
    ASSERT_TRUE(screen->feed);
    // Items 0 and 1 whole, item 2 cut inside its title.
    ASSERT_EQ(screen->feed->entryCount(), 3u);
    EXPECT_EQ(screen->feed->entries()[1]->title(), "Item 1");
}

TEST_F(FeedParserThreads, TwoFeedsRunAtOnce)
{
    // Each handler counts down and then blocks until both requests have arrived; the 10 s bound on
    // the wait turns a parser that runs one request at a time into a failure instead of a hang.
    std::latch bothAsked(2);
    TestHTTPServer server([&](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        bothAsked.count_down();
        // Neither answers until both have been asked: only a queue running two at once passes.
        bothAsked.wait();
        connection.respond(200, rssWithItems(request.target == "/a" ? 1 : 2));
    });
    auto first = std::make_shared<Screen>();
    auto second = std::make_shared<Screen>();
    FeedParser::create(server.url("/a"), first)->parse();
    FeedParser::create(server.url("/b"), second)->parse();
    ASSERT_TRUE(m_main.runUntil([&] { return first->ended() && second->ended(); }, 10s));
    EXPECT_EQ(first->feed->entryCount(), 1u);
    EXPECT_EQ(second->feed->entryCount(), 2u);
}

TEST(FeedParserURL, Normalisation)
{
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // Whitespace is trimmed and spaces encoded, existing escapes are kept, raw UTF-8 bytes are
    // percent-encoded, an escape that is not valid UTF-8 stays as it is, a lone % becomes %25, and
    // blank text gives no URL.
    Case cases[] = {
        { "  http://a.example/my feed.xml \n", "http://a.example/my%20feed.xml" },
        { "http://a.example/my%20feed and more.xml", "http://a.example/my%20feed%20and%20more.xml" },
        { "http://a.example/caf%C3%A9", "http://a.example/caf%C3%A9" },
        { "http://a.example/caf\xC3\xA9", "http://a.example/caf%C3%A9" },
        { "http://a.example/caf%E9", "http://a.example/caf%E9" },
        { "http://a.example/100%", "http://a.example/100%25" },
        { "   ", std::nullopt },
    };
    for (auto& c : cases)
        EXPECT_EQ(FeedParser::normaliseURL(c.text), c.expected) << c.text;
}

} // namespace
} // namespace kw
