#include "platform/net/HTTPTransfer.h"

#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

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
    void didReceiveData(HTTPTransfer&, std::span<const std::uint8_t> data) override
    {
        if (events.empty() || events.back() != "data")
            note("data");
        else
            threads.push_back(std::this_thread::get_id());
        body.append(reinterpret_cast<const char*>(data.data()), data.size());
    }
    void didFinishLoading(HTTPTransfer&) override { note("finish"); }
    void didFailWithError(HTTPTransfer&, const std::string& message) override
    {
        note("fail");
        error = message;
    }

    void note(const char* event)
    {
        events.push_back(event);
        threads.push_back(std::this_thread::get_id());
    }

    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    HTTPResponse response;
    std::string body;
    std::string error;
};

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
    std::string big(10 * 1024 * 1024, 'b');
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
    for (auto& c : cases) {
        auto result = fetch(server.url(c.path));
        EXPECT_EQ(result.events, c.events) << c.path << " " << result.error;
        EXPECT_EQ(result.response.statusCode, c.status) << c.path;
        EXPECT_EQ(result.response.expectedContentLength, c.length) << c.path;
        EXPECT_EQ(result.body.size(), c.bodySize) << c.path;
        for (auto id : result.threads)
            EXPECT_EQ(id, std::this_thread::get_id()) << c.path << ": events arrive on the thread that runs the transfer";
    }
    EXPECT_EQ(fetch(server.url("/moved")).response.url, server.url("/length"));
    EXPECT_EQ(fetch(server.url("/gzip-unasked")).body, document);
}

TEST(HTTPTransfer, SendsTheRequestedHeaders)
{
    TestHTTPServer server([](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) { connection.respond(200, "ok"); });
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
        connection.pause(30s);
    });
    // A port nothing listens on: bind one, note it, close it.
    std::uint16_t closedPort = 0;
    {
        TestHTTPServer gone([](const TestHTTPServer::Request&, TestHTTPServer::Connection&) {});
        closedPort = gone.port();
    }
    auto start = std::chrono::steady_clock::now();
    auto neverAnswers = fetch(silent.url("/"), 600ms);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(neverAnswers.events, std::vector<std::string> { "fail" });
    EXPECT_EQ(neverAnswers.error, "The request timed out.");
    EXPECT_GE(waited, 550ms);
    EXPECT_LT(waited, 5s);

    // The clock counts from the last byte, not from the start.
    start = std::chrono::steady_clock::now();
    auto stalls = fetch(silent.url("/stalls"), 600ms);
    waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(stalls.events, (std::vector<std::string> { "response", "data", "fail" }));
    EXPECT_EQ(stalls.body, "xxxx");
    EXPECT_EQ(stalls.error, "The request timed out.");
    EXPECT_GE(waited, 1400ms);

    auto loop = fetch(silent.url("/loop"));
    EXPECT_EQ(loop.events, std::vector<std::string> { "fail" }) << "redirects followed without end are no answer";

    auto refused = fetch("http://127.0.0.1:" + std::to_string(closedPort) + "/", 5s);
    EXPECT_EQ(refused.events, std::vector<std::string> { "fail" });
    EXPECT_FALSE(refused.error.empty());

    Recorder unused;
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
        while (connection.write("x") && connection.pause(50ms)) { }
    });
    Recorder recorder;
    auto transfer = HTTPTransfer::create(HTTPRequest { server.url("/"), {}, 5s, 400ms }, &recorder);
    ASSERT_TRUE(transfer);
    auto start = std::chrono::steady_clock::now();
    transfer->run();
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 400ms);
    EXPECT_LT(waited, 2s) << "data still arriving does not keep it going";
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
        EXPECT_GE(waited, c.deadline);
        EXPECT_LT(waited, c.deadline + 1500ms);
        EXPECT_EQ(recorder.events, (std::vector<std::string> { "response", "data", "fail" }));
        EXPECT_EQ(recorder.error, c.error);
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

TEST(HTTPTransferThreads, CancelFromAnotherThreadStopsAStalledTransfer)
{
    TestHTTPServer server([](const TestHTTPServer::Request&, TestHTTPServer::Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf");
        connection.pause(30s);
    });
    Recorder recorder;
    auto transfer = HTTPTransfer::create(HTTPRequest { server.url("/"), {}, 30s }, &recorder);
    ASSERT_TRUE(transfer);
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        transfer->cancel();
    });
    auto start = std::chrono::steady_clock::now();
    transfer->run();
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "response", "data" })) << "nothing is said after a cancel";
    transfer->cancel();

    Recorder early;
    auto cancelledFirst = HTTPTransfer::create(HTTPRequest { server.url("/") }, &early);
    cancelledFirst->cancel();
    cancelledFirst->run();
    EXPECT_TRUE(early.events.empty());
}

} // namespace
} // namespace kw
