/*
 * Exercises HTTPTransfer directly. A transfer is created from an HTTPRequest and a delegate, and
 * run() blocks on the calling thread while the delegate hears a response, then data, then a finish
 * or a failure. A Recorder delegate logs each event and its thread, so whole sequences can be
 * compared, while a local TestHTTPServer scripts answers down to raw bytes. The tests cover answer
 * shapes and redirects, the headers sent, timeouts and transport failures, the event window, the
 * deadline, and cancelling from another thread, which reads /proc to see when run() is blocked in
 * poll.
 */
#include "platform/net/HTTPTransfer.h"

#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace kw {
namespace {

using namespace std::chrono_literals;
using test::TestHTTPServer;

// Writes down what a transfer says, and on which thread.
class Recorder : public HTTPTransferDelegate {
public:
    void didReceiveResponse(HTTPTransfer&, const HTTPResponse& r) override
    {
        note("response");
        response = r;
    }
    // Consecutive data callbacks fold into one "data" event, so the list does not depend on how
    // the bytes were split. Each callback's thread is still recorded, so every call gets checked.
    void didReceiveData(HTTPTransfer&, std::span<const std::uint8_t> data) override
    {
        if (events.empty() || events.back() != "data")
            note("data");
        else
            threads.push_back(std::this_thread::get_id());
        // The body accumulates across callbacks, so it holds the whole answer as delivered.
        body.append(reinterpret_cast<const char*>(data.data()), data.size());
    }
    void didFinishLoading(HTTPTransfer&) override { note("finish"); }
    void didFailWithError(HTTPTransfer&, const std::string& message) override
    {
        note("fail");
        error = message;
    }

    // Every event logs its thread with it, so threads is never shorter than events and grows by
    // one more entry for each extra data callback.
    void note(const char* event)
    {
        events.push_back(event);
        threads.push_back(std::this_thread::get_id());
    }

    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    // Holds only the last response reported, which after redirects is the final one.
    HTTPResponse response;
    std::string body;
    std::string error;
};

// Runs the transfer to its end on the calling thread and returns what was recorded. A URL that
// create refuses fails the EXPECT and yields an empty Recorder.
Recorder fetch(const std::string& url, std::chrono::milliseconds timeout = 5s, std::vector<std::pair<std::string, std::string>> headers = {})
{
    Recorder recorder;
    auto transfer = HTTPTransfer::create(HTTPRequest { url, std::move(headers), timeout }, &recorder);
    EXPECT_TRUE(transfer) << url;
    if (transfer)
        transfer->run();
    return recorder;
}

TEST(HTTPTransfer, AnswersOfEveryShape)
{
    // 10 MiB, far more than a single data callback delivers, so this body arrives in many pieces.
    std::string big(10 * 1024 * 1024, 'b');
    // The long run of spaces makes the gzip form much shorter than the text, so the compressed and
    // decoded lengths clearly differ.
    const std::string document = "<rss>" + std::string(5000, ' ') + "</rss>";
    TestHTTPServer server([&](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        if (request.target == "/length")
            connection.respond(200, "<rss/>");
        else if (request.target == "/chunked") {
            connection.beginChunked();
            connection.chunk("<rss>");
            connection.chunk("</rss>");
            connection.endChunks();
        } else if (request.target == "/missing")
            connection.respond(404, "<html>gone</html>", "text/html");
        else if (request.target == "/moved")
            connection.respond(302, "", "text/html", "Location: /length\r\n");
        else if (request.target == "/moved-to-chunked")
            connection.respond(301, "<a href=/chunked>moved</a>", "text/html", "Location: /chunked\r\n");
        else if (request.target == "/no-location")
            connection.respond(300, "choose", "text/html");
        else if (request.target == "/empty-location")
            connection.respond(302, "stay", "text/html", "Location: \r\n");
        else if (request.target == "/early-hints")
            connection.write("HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        else if (request.target == "/chunked-with-length")
            connection.write("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n");
        else if (request.target == "/empty")
            connection.respond(200, "");
        else if (request.target == "/big")
            connection.respond(200, big);
        else if (request.target == "/gzip-unasked") {
            // Compressed whatever the request offered, as some servers do.
            connection.respond(200, test::gzipped(document), "text/xml", "Content-Encoding: gzip\r\n");
        } else if (request.target == "/identity")
            connection.respond(200, document, "text/xml", "Content-Encoding: identity\r\n");
        else if (request.target == "/half") {
            // Announces 1000 bytes but sends only 500 before the handler ends, so the transfer
            // must end in a failure.
            connection.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
            connection.write(std::string(500, 'h'));
        }
    });
    struct Case {
        const char* path;
        std::vector<std::string> events;
        long status;
        std::int64_t length;
        size_t bodySize;
    };
    // The length column is expectedContentLength, and -1 means no usable length. That covers
    // chunked answers, chunked with a stray Content-Length, and decoded gzip. /empty gets no data
    // event at all.
    Case cases[] = {
        { "/length", { "response", "data", "finish" }, 200, 6, 6 },
        { "/chunked", { "response", "data", "finish" }, 200, -1, 11 },
        { "/missing", { "response", "data", "finish" }, 404, 17, 17 },
        { "/moved", { "response", "data", "finish" }, 200, 6, 6 },
        // The length and status are the final answer's, not the redirect's.
        { "/moved-to-chunked", { "response", "data", "finish" }, 200, -1, 11 },
        { "/no-location", { "response", "data", "finish" }, 300, 6, 6 },
        { "/empty-location", { "response", "data", "finish" }, 302, 4, 4 },
        { "/early-hints", { "response", "data", "finish" }, 200, 2, 2 },
        { "/chunked-with-length", { "response", "data", "finish" }, 200, -1, 2 },
        { "/empty", { "response", "finish" }, 200, 0, 0 },
        { "/big", { "response", "data", "finish" }, 200, static_cast<std::int64_t>(big.size()), big.size() },
        // Decoded, and the announced length (of the compressed bytes) is no guide to what arrives.
        { "/gzip-unasked", { "response", "data", "finish" }, 200, -1, document.size() },
        { "/identity", { "response", "data", "finish" }, 200, static_cast<std::int64_t>(document.size()), document.size() },
        { "/half", { "response", "data", "fail" }, 200, 1000, 500 },
    };
    // The cases run one after another against the same server.
    for (auto& c : cases) {
        auto result = fetch(server.url(c.path));
        EXPECT_EQ(result.events, c.events) << c.path << " " << result.error;
        EXPECT_EQ(result.response.statusCode, c.status) << c.path;
        EXPECT_EQ(result.response.expectedContentLength, c.length) << c.path;
        EXPECT_EQ(result.body.size(), c.bodySize) << c.path;
        // Every event, each separate data callback included, must come on the test's own thread,
        // because run() delivers them there.
        for (auto id : result.threads)
            EXPECT_EQ(id, std::this_thread::get_id()) << c.path << ": events arrive on the thread that runs the transfer";
    }
    // After a redirect the response reports the final URL, not the one that was requested.
    EXPECT_EQ(fetch(server.url("/moved")).response.url, server.url("/length"));
    EXPECT_EQ(fetch(server.url("/gzip-unasked")).body, document);
}

TEST(HTTPTransfer, SendsTheRequestedHeaders)
{
    TestHTTPServer server([](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) { connection.respond(200, "ok"); });
    // The query string must reach the server unchanged as part of the target.
    fetch(server.url("/feed?a=1&b=2"), 5s, { { "User-Agent", "Tessaly Native i-Phone App Feed Reader 1.0" } });
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/feed?a=1&b=2");
    EXPECT_EQ(requests[0].header("User-Agent"), "Tessaly Native i-Phone App Feed Reader 1.0");
    // Offered so servers that compress say so, and the body comes out decoded.
    EXPECT_NE(requests[0].header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST(HTTPTransfer, TransportFailures)
{
    // Any path other than /loop ends in a 30-second pause, so the client's own timeout is its only
    // way out. /stalls first trickles four bytes 300 ms apart.
    TestHTTPServer silent([](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        if (request.target == "/loop") {
            connection.respond(302, "", "text/html", "Location: /loop\r\n");
            return;
        }
        if (request.target == "/stalls") {
            connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
            for (int i = 0; i < 4; ++i) {
                connection.write("x");
                connection.pause(300ms);
            }
        }
        // /stalls also falls through to this pause after its four bytes.
        connection.pause(30s);
    });
    // A port nothing listens on: bind one, note it, close it.
    std::uint16_t closedPort = 0;
    {
        TestHTTPServer gone([](const TestHTTPServer::Request&, TestHTTPServer::Connection&) {});
        // gone is destroyed at the end of this block, leaving its port closed for the refused
        // case.
        closedPort = gone.port();
    }
    auto start = std::chrono::steady_clock::now();
    // A 600 ms timeout against a server that never answers: the transfer fails with no response
    // event, between 550 ms and 5 s.
    auto neverAnswers = fetch(silent.url("/"), 600ms);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(neverAnswers.events, std::vector<std::string> { "fail" });
    EXPECT_EQ(neverAnswers.error, "The request timed out.");
    EXPECT_GE(waited, 550ms);
    EXPECT_LT(waited, 5s);

    // The clock counts from the last byte, not from the start.
    start = std::chrono::steady_clock::now();
    // The last byte lands about 900 ms in, so a 600 ms idle clock runs out near 1500 ms. That is
    // above the 1400 ms floor, which a clock counted from the start could not reach.
    auto stalls = fetch(silent.url("/stalls"), 600ms);
    waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(stalls.events, (std::vector<std::string> { "response", "data", "fail" }));
    EXPECT_EQ(stalls.body, "xxxx");
    EXPECT_EQ(stalls.error, "The request timed out.");
    EXPECT_GE(waited, 1400ms);

    // /loop redirects to itself; the transfer gives up and reports only a failure, with no
    // response from any hop.
    auto loop = fetch(silent.url("/loop"));
    EXPECT_EQ(loop.events, std::vector<std::string> { "fail" }) << "redirects followed without end are no answer";

    auto refused = fetch("http://127.0.0.1:" + std::to_string(closedPort) + "/", 5s);
    EXPECT_EQ(refused.events, std::vector<std::string> { "fail" });
    EXPECT_FALSE(refused.error.empty());

    Recorder unused;
    // create returns nothing for a string that is no URL, for ftp and file schemes, and for http
    // with no host. It also returns nothing for a URL with a leading space, which it does not
    // trim.
    EXPECT_FALSE(HTTPTransfer::create(HTTPRequest { "not a url" }, &unused));
    EXPECT_FALSE(HTTPTransfer::create(HTTPRequest { "ftp://example.org/feed" }, &unused));
    EXPECT_FALSE(HTTPTransfer::create(HTTPRequest { "file:///etc/passwd" }, &unused));
    EXPECT_FALSE(HTTPTransfer::create(HTTPRequest { "http://" }, &unused));
    EXPECT_FALSE(HTTPTransfer::create(HTTPRequest { " http://example.org/" }, &unused)) << "callers trim";
}

TEST(HTTPTransfer, EventWindowAbandonsTheTransferSilently)
{
    TestHTTPServer server([](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
        // One byte every 50 ms until a write fails, so the body never completes and the idle
        // timeout never runs out.
        while (connection.write("x") && connection.pause(50ms)) { }
    });
    Recorder recorder;
    // The fourth value, 400 ms, is the window the test is named for: run() must return after it,
    // even while bytes keep coming.
    auto transfer = HTTPTransfer::create(HTTPRequest { server.url("/"), {}, 5s, 400ms }, &recorder);
    ASSERT_TRUE(transfer);
    auto start = std::chrono::steady_clock::now();
    transfer->run();
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 400ms);
    EXPECT_LT(waited, 2s) << "data still arriving does not keep it going";
    // Ending by the window counts as cancelled and sends neither a finish nor a failure.
    EXPECT_TRUE(transfer->isCancelled());
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "response", "data" }));
}

// A body that trickles in never lets the idle clock run out; the deadline ends it anyway, as a
// failure that says how long it allowed.
TEST(HTTPTransfer, DeadlineEndsATransferThatNeverGoesIdle)
{
    TestHTTPServer server([](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        // Five seconds at most, so a transfer the deadline fails to end fails the test instead of
        // hanging it.
        for (int i = 0; i < 100 && connection.write("x") && connection.pause(50ms); ++i) { }
    });
    struct Case {
        std::chrono::milliseconds deadline;
        const char* error;
    };
    // The message gives a sub-second deadline in milliseconds and 1 s as "1 second".
    Case cases[] = {
        { 400ms, "The download took longer than 400 milliseconds." },
        { 1s, "The download took longer than 1 second." },
    };
    for (auto& c : cases) {
        Recorder recorder;
        HTTPRequest request { server.url("/"), {}, 5s };
        request.deadline = c.deadline;
        auto transfer = HTTPTransfer::create(std::move(request), &recorder);
        ASSERT_TRUE(transfer);
        auto start = std::chrono::steady_clock::now();
        transfer->run();
        auto waited = std::chrono::steady_clock::now() - start;
        // Between the deadline and 1.5 s past it, well short of the server's five seconds of
        // trickle.
        EXPECT_GE(waited, c.deadline);
        EXPECT_LT(waited, c.deadline + 1500ms);
        EXPECT_EQ(recorder.events, (std::vector<std::string> { "response", "data", "fail" }));
        EXPECT_EQ(recorder.error, c.error);
        // Unlike the event window, the deadline ends the transfer as a failure, not as a cancel.
        EXPECT_FALSE(transfer->isCancelled());
    }

    // One that finishes in time is not touched by it.
    TestHTTPServer quick([](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) { connection.respond(200, "<rss/>"); });
    Recorder recorder;
    HTTPRequest request { quick.url("/"), {}, 5s };
    request.deadline = 2s;
    auto transfer = HTTPTransfer::create(std::move(request), &recorder);
    ASSERT_TRUE(transfer);
    transfer->run();
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "response", "data", "finish" }));
}

// A Recorder that also tells another thread when the first data has arrived.
class DataSignal : public Recorder {
public:
    // Records first and signals after, so a thread woken by the signal finds the data already
    // recorded.
    void didReceiveData(HTTPTransfer& transfer, std::span<const std::uint8_t> data) override
    {
        Recorder::didReceiveData(transfer, data);
        {
            // The flag is set under the mutex so the waiter cannot miss it between checking its
            // predicate and going to sleep.
            std::lock_guard lock(m_mutex);
            m_arrived = true;
        }
        m_changed.notify_all();
    }
    // True once data has arrived; false if the time runs out first.
    bool wait(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers spurious wakeups and a notify that came before the wait began.
        return m_changed.wait_for(lock, limit, [this] { return m_arrived; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_arrived = false;
};

// Whether a thread of this process is blocked in poll(), as a transfer waiting on its socket is.
bool isBlockedInPoll(pid_t thread)
{
    // Linux exposes each thread's current system call in this file, keyed by the kernel thread id
    // that gettid returns.
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    // The file starts with the number of the system call the thread is in, or "running".
    if (!(file >> number))
        return false;
#ifdef SYS_poll
    // Some architectures have no SYS_poll, so ppoll is accepted as well; either means the thread
    // is waiting on a descriptor.
    if (number == SYS_poll)
        return true;
#endif
    return number == SYS_ppoll;
}

// Checks the condition every millisecond until it holds or the limit passes, and returns true only
// if it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(HTTPTransferThreads, CancelFromAnotherThreadStopsAStalledTransfer)
{
    TestHTTPServer server([](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf");
        connection.pause(30s);
    });
    DataSignal recorder;
    auto transfer = HTTPTransfer::create(HTTPRequest { server.url("/"), {}, 30s }, &recorder);
    ASSERT_TRUE(transfer);
    // The cancel comes once the first bytes are in and run() is back to waiting on the socket for
    // more, which from this silent server would last until the 30-second timeout. Should either
    // never happen, it comes anyway, so the test fails instead of sitting out those 30 seconds.
    const pid_t runner = gettid();
    bool sawData = false;
    bool sawStall = false;
    std::chrono::steady_clock::time_point cancelledAt;
    std::thread canceller([&] {
        sawData = recorder.wait(10s);
        // Only looked for once data has arrived, since before that a poll could be the connect or
        // the wait for headers.
        sawStall = sawData && waitUntil([&] { return isBlockedInPoll(runner); }, 10s);
        cancelledAt = std::chrono::steady_clock::now();
        transfer->cancel();
    });
    transfer->run();
    auto returnedAt = std::chrono::steady_clock::now();
    canceller.join();
    ASSERT_TRUE(sawData) << "the first bytes never arrived";
    ASSERT_TRUE(sawStall) << "run() never went back to waiting on the socket";
    // Well short of the 30 seconds the transfer would otherwise wait for more.
    EXPECT_LT(returnedAt - cancelledAt, 3s) << "run() returns soon after the cancel";
    EXPECT_TRUE(transfer->isCancelled());
    EXPECT_EQ(recorder.body, "half");
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "response", "data" })) << "nothing is said after a cancel";
    // A second cancel after run() has returned must be accepted.
    transfer->cancel();

    Recorder early;
    // A cancel before run() must leave run() returning without a single event.
    auto cancelledFirst = HTTPTransfer::create(HTTPRequest { server.url("/") }, &early);
    cancelledFirst->cancel();
    cancelledFirst->run();
    EXPECT_TRUE(early.events.empty());
}

} // namespace
} // namespace kw
