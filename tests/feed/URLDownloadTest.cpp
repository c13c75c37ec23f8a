/*
 * Drives the download queue against a local HTTP server and a test main loop. The tests check that
 * downloads run one at a time in the order created, and that each answer or failure reaches its
 * requester on the main thread, with its tag, after the download has cleared its operation.
 * Cancellation, time limits and size limits must end a download without a callback and leave the
 * queue free for the next one. Each test runs the main loop until a condition holds, because
 * deliveries are posted to it. The fixture cancels whatever is left and waits for the queue to
 * drain, so no download outlives its test, and any limit a test changes is put back by a local
 * guard's destructor.
 */
#include "feed/fetch/URLDownload.h"

#include "platform/foundation/Log.h"
#include "support/MainLoop.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace kw {
namespace {

using namespace std::chrono_literals;
using test::TestHTTPServer;

// One callback as seen by the requester. A tag of -1 means none was recorded, and operationCleared
// records whether operation() was already null when the callback ran.
struct Delivery {
    std::string body;
    int tag = -1;
    bool onMainThread = false;
    bool operationCleared = false;
};

// Records every answer in order. The vector is appended to without a lock, which holds together
// only while each callback runs on the main thread, as the tests check. any_cast<int> matches the
// int tags every test passes.
class Requester : public URLDownloadReceiver {
public:
    void updateItemWithImageData(const std::vector<std::uint8_t>& data, URLDownload& download, const std::any& tag) override
    {
        deliveries.push_back({ std::string(data.begin(), data.end()), std::any_cast<int>(tag), RunLoop::main()->isMainThread(), download.operation() == nullptr });
    }
    std::vector<Delivery> deliveries;
};

class URLDownloadThreads : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Deliveries need the main loop, so wait by running it rather than by blocking.
        URLDownload::downloadQueue().cancelAllOperations();
        // Fails the test if the queue does not empty while the loop runs, which would mean a
        // download outlived its test.
        EXPECT_TRUE(m_main.runUntil([] { return URLDownload::downloadQueue().operationCount() == 0; }));
    }
    // The main loop that deliveries are posted to; tests turn it with runUntil and runUntilIdle.
    test::MainLoop m_main;
};

TEST_F(URLDownloadThreads, DeliversOneAfterAnotherOnTheMainThread)
{
    // Each path answers differently: "/slow" pauses 200 ms first, "/missing" answers 404 with a
    // body, and "/empty" answers with no body.
    TestHTTPServer server([](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        // The pause comes before the answer rather than replacing it, so "/slow" still responds
        // 200. If downloads ran together, "/fast" would arrive first.
        if (request.target == "/slow")
            connection.pause(200ms);
        if (request.target == "/missing")
            connection.respond(404, "<html>not here</html>", "text/html");
        else if (request.target == "/empty")
            connection.respond(200, "");
        else
            connection.respond(200, "bytes of " + request.target);
    });
    auto requester = std::make_shared<Requester>();
    std::vector<std::shared_ptr<URLDownload>> downloads;
    const char* paths[] = { "/slow", "/fast", "/missing", "/empty" };
    for (int i = 0; i < 4; ++i)
        downloads.push_back(URLDownload::create(server.url(paths[i]), requester, URLDownloadSelector::updateItemWithImageData, i));
    // A download has an operation right after it is created, and it is cleared by the time its
    // callback runs.
    EXPECT_TRUE(downloads[0]->operation());
    ASSERT_TRUE(m_main.runUntil([&] { return requester->deliveries.size() == 4; }));
    const char* bodies[] = { "bytes of /slow", "bytes of /fast", "<html>not here</html>", "" };
    for (int i = 0; i < 4; ++i) {
        // The 404 body is delivered like any other answer, and the empty body arrives as an empty
        // string rather than as a failure.
        EXPECT_EQ(requester->deliveries[i].tag, i) << "in the order queued";
        EXPECT_EQ(requester->deliveries[i].body, bodies[i]);
        EXPECT_TRUE(requester->deliveries[i].onMainThread);
        EXPECT_TRUE(requester->deliveries[i].operationCleared);
    }
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].target, "/slow") << "the slow one finished before the next was asked for";
}

// The plain create escapes the address it is given, including any "%" already in it.
TEST_F(URLDownloadThreads, EscapesTheAddressAsGiven)
{
    TestHTTPServer server([](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) { connection.respond(200, "ok"); });
    auto requester = std::make_shared<Requester>();
    URLDownload::create(server.url("/my image.png"), requester, URLDownloadSelector::updateItemWithImageData, 0);
    URLDownload::create(server.url("/my%20image.png"), requester, URLDownloadSelector::updateItemWithImageData, 1);
    ASSERT_TRUE(m_main.runUntil([&] { return requester->deliveries.size() == 2; }));
    auto requests = server.requests();
    // The space becomes "%20". The second address already had "%20" and is escaped again to
    // "%2520". The queue runs one download at a time, so requests follow creation order.
    EXPECT_EQ(requests[0].target, "/my%20image.png");
    EXPECT_EQ(requests[1].target, "/my%2520image.png");
}

TEST_F(URLDownloadThreads, CancellingAllStopsTheRunningOneAndLaterOnesRun)
{
    TestHTTPServer server([](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        if (request.target == "/stalls") {
            // Promises 100 bytes, sends four, then holds the connection open for 30 seconds, so
            // the transfer is running but cannot finish.
            connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf");
            connection.pause(30s);
            return;
        }
        connection.respond(200, "later");
    });
    auto requester = std::make_shared<Requester>();
    auto stalled = URLDownload::create(server.url("/stalls"), requester, URLDownloadSelector::updateItemWithImageData, 0);
    // Waits until the request has reached the server and the operation is executing, so the cancel
    // hits a running transfer rather than a waiting one.
    ASSERT_TRUE(m_main.runUntil([&] { return server.requests().size() == 1 && stalled->operation()->isExecuting(); }));
    auto start = std::chrono::steady_clock::now();
    URLDownload::downloadQueue().cancelAllOperations();
    URLDownload::downloadQueue().waitUntilAllOperationsAreFinished();
    // Well under the 30-second pause, so cancelling aborts the transfer instead of waiting for it
    // to end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // The queue still accepts and runs work after cancelAllOperations.
    URLDownload::create(server.url("/after"), requester, URLDownloadSelector::updateItemWithImageData, 1);
    ASSERT_TRUE(m_main.runUntil([&] { return !requester->deliveries.empty(); }));
    ASSERT_EQ(requester->deliveries.size(), 1u);
    EXPECT_EQ(requester->deliveries[0].tag, 1) << "the cancelled download never called back";
    // The cancelled download keeps its operation pointer, which reports cancelled; only a delivery
    // clears it.
    EXPECT_TRUE(stalled->operation()->isCancelled());
}

TEST_F(URLDownloadThreads, CancelledDownloadsNeverCallBackAndAreFreed)
{
    TestHTTPServer server([](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) { connection.respond(200, "done"); });
    auto requester = std::make_shared<Requester>();

    // The transfer has ended and the worker waits for the main thread to deliver; the screen
    // leaves (cancel all) before the main thread gets to it.
    auto finished = URLDownload::create(server.url("/finished"), requester, URLDownloadSelector::updateItemWithImageData, 0);
    std::weak_ptr<URLDownload> finishedWeak = finished;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Sleeps without turning the loop until the finished download has posted its delivery. The
    // delivery then stays pending while the cancel happens.
    while (m_main.loop().pendingTaskCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_GT(m_main.loop().pendingTaskCount(), 0u);
    // Several waiting behind it: a cancelled waiting download never runs and is let go.
    std::vector<std::weak_ptr<URLDownload>> waiting;
    // Three downloads queued behind the finished one; the server sees only one request, so none of
    // them starts.
    for (int i = 1; i <= 3; ++i)
        waiting.push_back(URLDownload::create(server.url("/waiting"), requester, URLDownloadSelector::updateItemWithImageData, i));
    URLDownload::downloadQueue().cancelAllOperations();
    // Drops the test's own reference, so the check on the weak pointer at the end shows that the
    // queue and the pending task have both let the download go.
    finished.reset();
    ASSERT_TRUE(m_main.runUntil([] { return URLDownload::downloadQueue().operationCount() == 0; }));
    // Runs the pending delivery of the cancelled download, which must do nothing.
    m_main.loop().runUntilIdle();
    EXPECT_TRUE(requester->deliveries.empty()) << "a cancelled download called back";
    EXPECT_EQ(server.requests().size(), 1u);
    for (auto& download : waiting)
        EXPECT_TRUE(download.expired()) << "a download cancelled while waiting was never freed";
    EXPECT_TRUE(finishedWeak.expired());
}

// A silent server and one that trickles forever both end without callback once the ten seconds
// (here 300 ms) are up, and free the queue for the next download.
TEST_F(URLDownloadThreads, TimeoutAndEventWindowEndWithoutCallback)
{
    // Restores the default limit on any exit, including an early return from a failed ASSERT.
    struct Restore {
        ~Restore() { URLDownload::setTimeout(URLDownload::defaultTimeout); }
    } restore;
    URLDownload::setTimeout(300ms);
    TestHTTPServer server([](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        if (request.target == "/silent") {
            // Accepts the request but sends nothing for five seconds.
            connection.pause(5s);
        } else if (request.target == "/trickle") {
            // Always progressing, never done: only the event window ends it.
            connection.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
            // Forty writes of one byte, 50 ms apart, come to about two seconds of steady progress,
            // well past the 300 ms limit. The loop stops early once a write fails because the
            // client has closed.
            for (int i = 0; i < 40 && connection.write("x"); ++i)
                std::this_thread::sleep_for(50ms);
        } else {
            connection.respond(200, "next");
        }
    });
    auto requester = std::make_shared<Requester>();
    auto start = std::chrono::steady_clock::now();
    URLDownload::create(server.url("/silent"), requester, URLDownloadSelector::updateItemWithImageData, 0);
    URLDownload::create(server.url("/trickle"), requester, URLDownloadSelector::updateItemWithImageData, 1);
    URLDownload::create(server.url("/next"), requester, URLDownloadSelector::updateItemWithImageData, 2);
    ASSERT_TRUE(m_main.runUntil([&] { return !requester->deliveries.empty(); }));
    // The silent server alone would take five seconds, so finishing under four shows both
    // downloads ended at the short limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << "the short limits were not used";
    ASSERT_EQ(requester->deliveries.size(), 1u);
    EXPECT_EQ(requester->deliveries[0].tag, 2) << "the next download ran after both";
}

// However it arrives (plainly, or compressed small and decoded large), an answer past the limit is
// a failure: logged, no callback, and the next download runs.
TEST_F(URLDownloadThreads, AnswersPastTheSizeLimitFail)
{
    struct Restore {
        ~Restore() { URLDownload::setMaximumBodySize(URLDownload::defaultMaximumBodySize); }
    } restore;
    URLDownload::setMaximumBodySize(4096);
    // 64 KiB, sixteen times the 4096-byte limit.
    const std::string large(64 * 1024, 'p');
    TestHTTPServer server([&](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        if (request.target == "/large")
            connection.respond(200, large, "image/png");
        else if (request.target == "/compressed")
            connection.respond(200, test::gzipped(large), "image/png", "Content-Encoding: gzip\r\n");
        else
            connection.respond(200, std::string(4096, 'n'), "image/png");
    });
    LogCapture capture;
    auto requester = std::make_shared<Requester>();
    URLDownload::create(server.url("/large"), requester, URLDownloadSelector::updateItemWithImageData, 0);
    URLDownload::create(server.url("/compressed"), requester, URLDownloadSelector::updateItemWithImageData, 1);
    // This path answers exactly 4096 bytes, which shows that an answer equal to the limit is
    // delivered.
    URLDownload::create(server.url("/at-the-limit"), requester, URLDownloadSelector::updateItemWithImageData, 2);
    ASSERT_TRUE(m_main.runUntil([&] { return !requester->deliveries.empty(); }));
    m_main.loop().runUntilIdle();
    ASSERT_EQ(requester->deliveries.size(), 1u);
    EXPECT_EQ(requester->deliveries[0].tag, 2);
    EXPECT_EQ(requester->deliveries[0].body.size(), 4096u);
    auto messages = capture.messages();
    // One line for each of the two oversized answers, and none for the one at the limit.
    ASSERT_EQ(messages.size(), 2u);
    for (auto& message : messages)
        EXPECT_EQ(message.rfind("Connection failed! Error - The answer is larger than 4096 bytes.", 0), 0u) << message;
}

// A requester that knows its answer is small (a service's reply) holds its download to less than
// the queue's limit; it cannot raise that limit. A failure's line shows the address without the
// key its query carries.
TEST_F(URLDownloadThreads, ARequesterMayHoldItsDownloadToLess)
{
    struct Restore {
        ~Restore() { URLDownload::setMaximumBodySize(URLDownload::defaultMaximumBodySize); }
    } restore;
    // With the queue at 8192 and the requester's own limits, the smaller of the two applies.
    // "/1024" at its own 1024 passes, and "/1025" fails at 1024. "/8193" asks for 1 MiB but still
    // fails at 8192.
    URLDownload::setMaximumBodySize(8192);
    TestHTTPServer server([&](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        auto path = request.target.substr(0, request.target.find('?'));
        // The server answers with as many bytes as the path's number, ignoring the query.
        connection.respond(200, std::string(std::stoul(path.substr(1)), 'a'), "text/xml");
    });
    struct Case {
        std::string path;
        size_t ownLimit;
        std::string failure; // empty: delivered whole
    } cases[] = {
        { "/1024", 1024, "" },
        { "/1025", 1024, "The answer is larger than 1024 bytes." },
        { "/8193", 1024 * 1024, "The answer is larger than 8192 bytes." },
    };
    int tag = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture capture;
        auto requester = std::make_shared<Requester>();
        // createWithEscapedURL takes the address as given, so the query reaches the server
        // unchanged.
        URLDownload::createWithEscapedURL(server.url(c.path + "?login=gazette&apiKey=R_secret0123"), requester,
                                          URLDownloadSelector::updateItemWithImageData, tag++, c.ownLimit);
        // Each row waits for the queue to empty, so every log line captured belongs to that row.
        ASSERT_TRUE(m_main.runUntil([] { return URLDownload::downloadQueue().operationCount() == 0; }));
        m_main.loop().runUntilIdle();
        auto messages = capture.messages();
        if (c.failure.empty()) {
            ASSERT_EQ(requester->deliveries.size(), 1u);
            EXPECT_EQ(requester->deliveries[0].body.size(), c.ownLimit);
            EXPECT_TRUE(messages.empty());
            continue;
        }
        EXPECT_TRUE(requester->deliveries.empty());
        ASSERT_EQ(messages.size(), 1u);
        // In the log line the apiKey value is replaced by "[redacted]", while the login value
        // stays.
        EXPECT_EQ(messages[0], "Connection failed! Error - " + c.failure + " " + server.url(c.path + "?login=gazette&apiKey=[redacted]"));
    }
}

TEST_F(URLDownloadThreads, FailuresAndGoneRequestersAreSilent)
{
    TestHTTPServer server([](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        if (request.target == "/cut") {
            // Promises 100 bytes, sends nine and closes, so the transfer ends short.
            connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
            return;
        }
        connection.respond(200, "for nobody");
    });
    LogCapture capture;
    auto requester = std::make_shared<Requester>();
    auto cut = URLDownload::create(server.url("/cut"), requester, URLDownloadSelector::updateItemWithImageData, 0);
    auto invalid = URLDownload::create("::not a url::", requester, URLDownloadSelector::updateItemWithImageData, 1);
    {
        auto gone = std::make_shared<Requester>();
        // The only reference to this requester ends with the block, before its download runs. With
        // just two log lines in total, that download ends without any line.
        URLDownload::create(server.url("/gone"), gone, URLDownloadSelector::updateItemWithImageData, 2);
    }
    ASSERT_TRUE(m_main.runUntil([] { return URLDownload::downloadQueue().operationCount() == 0; }));
    m_main.loop().runUntilIdle();
    EXPECT_TRUE(requester->deliveries.empty());
    auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 2u);
    // The cut transfer is logged with its address; the address that makes no request gets a line
    // of its own.
    EXPECT_EQ(messages[0].rfind("Connection failed! Error - ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(server.url("/cut")), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], "failed to create a connection for the downloader");
}

// A requester that asks to hear of failures learns of each one, once, on the main thread, with
// its tag: a transfer cut short, an address that makes no request, an answer past the size limit,
// a server that is not there. An error status is an answer, not a failure; a requester that is
// gone hears nothing.
TEST_F(URLDownloadThreads, FailuresReachARequesterThatListens)
{
    struct Restore {
        ~Restore() { URLDownload::setMaximumBodySize(URLDownload::defaultMaximumBodySize); }
    } restore;
    URLDownload::setMaximumBodySize(1024);
    // Adds the failure callback to Requester and records failures the same way as answers.
    class Listener : public Requester {
    public:
        void receivedDataError(URLDownload& download, const std::any& tag) override
        {
            failures.push_back({ std::string(), std::any_cast<int>(tag), RunLoop::main()->isMainThread(), download.operation() == nullptr });
        }
        std::vector<Delivery> failures;
    };
    TestHTTPServer server([](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        if (request.target == "/cut")
            connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
        else if (request.target == "/large")
            connection.respond(200, std::string(4096, 'l'));
        else
            connection.respond(500, "<error/>");
    });
    // A server started and then destroyed at once, leaving an address where nothing listens.
    std::string deadServer;
    {
        TestHTTPServer gone([](const TestHTTPServer::Request&, TestHTTPServer::Connection&) { });
        deadServer = gone.url("/nobody");
    }
    LogCapture capture;
    auto listener = std::make_shared<Listener>();
    URLDownload::create(server.url("/cut"), listener, URLDownloadSelector::updateItemWithImageData, 0);
    URLDownload::create("::not a url::", listener, URLDownloadSelector::updateItemWithImageData, 1);
    URLDownload::create(server.url("/large"), listener, URLDownloadSelector::updateItemWithImageData, 2);
    URLDownload::create(deadServer, listener, URLDownloadSelector::updateItemWithImageData, 3);
    // A 500 status with a body is delivered as an answer, not reported as a failure.
    URLDownload::create(server.url("/error"), listener, URLDownloadSelector::updateItemWithImageData, 4);
    {
        // This listener is gone before its download runs, so nothing of its own can be checked
        // here. Its download must only leave the listener above unchanged.
        auto gone = std::make_shared<Listener>();
        URLDownload::create(deadServer, gone, URLDownloadSelector::updateItemWithImageData, 5);
    }
    ASSERT_TRUE(m_main.runUntil([] { return URLDownload::downloadQueue().operationCount() == 0; }));
    m_main.loop().runUntilIdle();

    ASSERT_EQ(listener->deliveries.size(), 1u);
    EXPECT_EQ(listener->deliveries[0].tag, 4);
    EXPECT_EQ(listener->deliveries[0].body, "<error/>");
    std::vector<int> failed;
    for (auto& failure : listener->failures) {
        failed.push_back(failure.tag);
        EXPECT_TRUE(failure.onMainThread);
        EXPECT_TRUE(failure.operationCleared);
    }
    // Sorting makes the check depend only on which tags failed, each exactly once, and not on the
    // order they arrived.
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<int> { 0, 1, 2, 3 }));
}

} // namespace
} // namespace kw
