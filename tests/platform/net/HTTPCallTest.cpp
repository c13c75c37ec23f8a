/*
 * Drives HTTPCall end to end against a local test HTTP server, with a test main loop pumping
 * events until each completion has run. Each test starts a call, then spins main.runUntil until
 * the completion has stored its HTTPCallResult. Only then does it inspect the result and the
 * requests the server recorded. The tests cover form posts of several sizes, the method sent,
 * error statuses versus transport failures, the per-call answer limit, cancellation, a completion
 * that owns its call, and offline refusal under an injected reachability.
 */
#include "platform/net/HTTPCall.h"

#include "platform/device/Reachability.h"

#include "support/MainLoop.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using namespace kw;
using namespace std::chrono_literals;

namespace {

// Builds a form POST with a 5-second timeout. The headers are assigned rather than appended, so
// Content-Type is the only header set here.
HTTPRequest formPost(const std::string& url, std::string body)
{
    HTTPRequest request;
    request.url = url;
    request.method = "POST";
    request.body = std::move(body);
    request.headers = { { "Content-Type", "application/x-www-form-urlencoded" } };
    request.timeout = 5s;
    return request;
}

// Room for every answer these tests' servers give.
constexpr std::size_t anyAnswer = 1024 * 1024;

} // namespace

// Forms go out as sent, whatever their size (libcurl would otherwise wait for a "100 Continue"
// most servers never send on bodies over a kilobyte), and the answer comes back on the main thread.
TEST(HTTPCall, PostsTheBodyAndDeliversTheAnswerOnTheMainThread)
{
    test::MainLoop main;
    test::TestHTTPServer server([](const test::TestHTTPServer::Request& request, test::TestHTTPServer::Connection& connection) {
        connection.respond(201, "got " + std::to_string(request.body.size()), "text/plain");
    });
    // An empty form, one under a kilobyte and one far over it, so any wait before the body is sent
    // would show on the largest.
    for (std::size_t size : { std::size_t { 0 }, std::size_t { 11 }, std::size_t { 200000 } }) {
        // Pads "status=" with x so the length equals size exactly; for 11 that is 7 characters
        // plus 4 x's. Size 0 takes the empty branch, because size - 7 would wrap around.
        std::string body = size ? "status=" + std::string(size - 7, 'x') : "";
        std::optional<HTTPCallResult> result;
        bool onMain = false;
        auto started = std::chrono::steady_clock::now();
        HTTPCall::start(formPost(server.url("/post"), body), anyAnswer, [&](const HTTPCallResult& answer) {
            // Recorded inside the completion, because the thread it runs on is what is under test.
            onMain = RunLoop::main()->isMainThread();
            result = answer;
        });
        // ASSERT ends the test if the loop gives up first, so the dereferences of result below
        // never see an empty optional.
        ASSERT_TRUE(main.runUntil([&] { return result.has_value(); })) << size;
        // 900 ms stays under libcurl's default one-second wait for a 100 Continue, so a body held
        // back for that wait fails here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms) << "no wait for 100 Continue";
        EXPECT_TRUE(onMain);
        EXPECT_TRUE(result->succeeded());
        EXPECT_EQ(result->status, 201);
        EXPECT_EQ(result->body, "got " + std::to_string(size));
        // The server keeps every request it saw; back() is this iteration's, since the sizes run
        // one after another.
        auto seen = server.requests().back();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.body, body);
        EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
        // Content-Length matches the size even for 0, so an empty form still goes out as a POST
        // with a declared empty body.
        EXPECT_EQ(seen.header("Content-Length"), std::to_string(size));
    }
}

TEST(HTTPCall, GetStaysTheDefaultAndOtherMethodsAreSentAsNamed)
{
    test::MainLoop main;
    test::TestHTTPServer server([](const test::TestHTTPServer::Request& request, test::TestHTTPServer::Connection& connection) {
        // The echo lets the result show both the method the server received and the body it read.
        connection.respond(200, request.method + " " + request.body, "text/plain");
    });
    struct Case {
        const char* method;
        std::optional<std::string> body;
        const char* expected;
    } cases[] = {
        { "GET", std::nullopt, "GET " },
        { "POST", std::nullopt, "POST " },
        { "PUT", std::string("a=1"), "PUT a=1" },
        { "DELETE", std::nullopt, "DELETE " },
    };
    for (auto& c : cases) {
        HTTPRequest request;
        request.url = server.url("/");
        request.method = c.method;
        // A nullopt body sends no body at all. The expected strings end in a space because the
        // echo joins the method with an empty body.
        request.body = c.body;
        std::optional<HTTPCallResult> result;
        HTTPCall::start(request, anyAnswer, [&](const HTTPCallResult& answer) { result = answer; });
        ASSERT_TRUE(main.runUntil([&] { return result.has_value(); })) << c.method;
        EXPECT_EQ(result->body, c.expected);
    }
}

// Error statuses are answers with their body; only a missing answer is an error.
TEST(HTTPCall, ErrorStatusesDeadServersAndUnusableAddresses)
{
    test::MainLoop main;
    test::TestHTTPServer server([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(500, "broken", "text/plain");
    });
    std::optional<HTTPCallResult> result;
    HTTPCall::start(formPost(server.url("/"), "a=b"), anyAnswer, [&](const HTTPCallResult& answer) { result = answer; });
    ASSERT_TRUE(main.runUntil([&] { return result.has_value(); }));
    // A 500 counts as not succeeded, yet error stays empty and the body comes through. Callers can
    // therefore tell a server's answer from no answer.
    EXPECT_FALSE(result->succeeded());
    EXPECT_FALSE(result->error);
    EXPECT_EQ(result->status, 500);
    EXPECT_EQ(result->body, "broken");

    // The server is destroyed when the lambda returns, so its URL points at a port that nothing
    // listens on any more.
    auto deadURL = [] {
        test::TestHTTPServer gone([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection&) {});
        return gone.url("/");
    }();
    // Both a refused connection and a string that is no URL at all must end in a completion that
    // carries an error.
    for (const std::string& url : { deadURL, std::string("not an address") }) {
        result.reset();
        HTTPCall::start(formPost(url, "a=b"), anyAnswer, [&](const HTTPCallResult& answer) { result = answer; });
        ASSERT_TRUE(main.runUntil([&] { return result.has_value(); })) << url;
        EXPECT_FALSE(result->succeeded()) << url;
        EXPECT_TRUE(result->error) << url;
    }
}

// Each call holds its answer to the size it names: up to it the answer is whole, past it (in one
// piece, in chunks, or without end) the call fails with its bytes dropped.
TEST(HTTPCall, AnswersPastTheirCallsLimitFail)
{
    test::MainLoop main;
    // 16 KiB, so /16384 is exactly at the limit and /16385 is one byte past it.
    constexpr std::size_t limit = 16 * 1024;
    test::TestHTTPServer server([&](const test::TestHTTPServer::Request& request, test::TestHTTPServer::Connection& connection) {
        if (request.target == "/endless") {
            connection.beginChunked(200, "text/plain");
            // Writes until chunk reports failure, which is how the handler learns the client has
            // gone; the answer has no end of its own.
            while (connection.chunk(std::string(4096, 'e'))) {
            }
            return;
        }
        if (request.target == "/chunks") {
            connection.beginChunked(200, "text/plain");
            // Five 4096-byte chunks make 20480 bytes, past the limit even though no length was
            // announced.
            for (int i = 0; i < 5; ++i)
                connection.chunk(std::string(4096, 'c'));
            connection.endChunks();
            return;
        }
        // Any other path gives the body size in bytes, so /16384 returns exactly the limit.
        connection.respond(200, std::string(std::stoul(request.target.substr(1)), 'x'), "text/plain");
    });
    struct Case {
        const char* path;
        bool whole;
    } cases[] = {
        { "/16384", true },
        { "/16385", false },
        { "/chunks", false },
        { "/endless", false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<HTTPCallResult> result;
        HTTPCall::start(formPost(server.url(c.path), "a=b"), limit, [&](const HTTPCallResult& answer) { result = answer; });
        ASSERT_TRUE(main.runUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->succeeded(), c.whole);
        if (c.whole) {
            EXPECT_EQ(result->body.size(), limit);
        } else {
            // The message states the limit in bytes, and the partial body is dropped rather than
            // handed over.
            EXPECT_EQ(result->error, std::optional<std::string>("The answer was larger than 16384 bytes."));
            EXPECT_TRUE(result->body.empty());
        }
    }
}

TEST(HTTPCall, CancelDropsTheCompletionAndStopsTheTransfer)
{
    test::MainLoop main;
    std::atomic<bool> answered { false };
    test::TestHTTPServer server([&](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        // The reply waits 300 ms, long enough for the cancel below to come first.
        if (connection.pause(300ms)) {
            connection.respond(200, "late", "text/plain");
            answered = true;
        }
    });
    bool called = false;
    auto call = HTTPCall::start(formPost(server.url("/"), "a=b"), anyAnswer, [&](const HTTPCallResult&) { called = true; });
    // The cancel waits until the server has the request, so it stops a transfer in flight rather
    // than one that never left.
    ASSERT_TRUE(main.runUntil([&] { return !server.requests().empty(); }));
    call->cancel();
    // isFinished is already true straight after cancel, before the loop turns again.
    EXPECT_TRUE(call->isFinished());
    // The loop runs for the full 600 ms, twice the server's pause, so a completion that slipped
    // through would have had time to run.
    main.runUntil([&] { return false; }, 600ms);
    EXPECT_FALSE(called);
}

// A completion that owns its call (a client keeping the call to cancel it) must not leak or
// crash when the result arrives, nor when the loop is gone before it does.
TEST(HTTPCall, CompletionMayOwnItsCall)
{
    test::MainLoop main;
    test::TestHTTPServer server([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(200, "ok", "text/plain");
    });
    // The call sits in a shared slot that the completion's captured copy of holder also keeps
    // alive. This forms a cycle that only the reset inside the completion breaks.
    auto holder = std::make_shared<std::shared_ptr<HTTPCall>>();
    bool called = false;
    *holder = HTTPCall::start(formPost(server.url("/"), "a=b"), anyAnswer, [holder, &called](const HTTPCallResult&) {
        called = true;
        // Releases the call from inside its own completion, the case that must neither crash nor
        // leak.
        holder->reset();
    });
    ASSERT_TRUE(main.runUntil([&] { return called; }));
    // The slot is empty afterwards, so the cycle through holder is gone once the completion has
    // run.
    EXPECT_FALSE(*holder);
}

// Offline means nothing leaves the device, whichever door a request takes and whether or not its
// caller asked about the network first: it fails the way one to an unreachable server does, and
// the server never hears of it. With any network at all the same request goes through.
TEST(HTTPCall, OfflineNoRequestReachesTheServer)
{
    using Status = NetworkStatus;
    struct Door {
        const char* name;
        // Sends one request to `url` and returns the error the caller got, if any.
        std::function<std::optional<std::string>(test::MainLoop&, const std::string& url)> send;
    };
    // The first door runs a raw HTTPTransfer on this thread; the second awaits an HTTPCall through
    // the loop. Each reports only the error its caller would see.
    const Door doors[] = {
        { "transfer", [](test::MainLoop&, const std::string& url) -> std::optional<std::string> {
             struct Failure : HTTPTransferDelegate {
                 std::optional<std::string> error;
                 void didReceiveResponse(HTTPTransfer&, const HTTPResponse&) override { }
                 void didReceiveData(HTTPTransfer&, std::span<const std::uint8_t>) override { }
                 void didFinishLoading(HTTPTransfer&) override { }
                 void didFailWithError(HTTPTransfer&, const std::string& message) override { error = message; }
             } delegate;
             // run() blocks until the transfer ends, so the delegate's error is set by the time it
             // returns.
             auto transfer = HTTPTransfer::create(HTTPRequest { url, {}, 5s }, &delegate);
             EXPECT_TRUE(transfer);
             transfer->run();
             return delegate.error;
         } },
        { "call", [](test::MainLoop& main, const std::string& url) -> std::optional<std::string> {
             std::optional<HTTPCallResult> result;
             HTTPCall::start(formPost(url, "status=hello"), anyAnswer, [&](const HTTPCallResult& answer) { result = answer; });
             EXPECT_TRUE(main.runUntil([&] { return result.has_value(); }));
             // If the loop gives up, the result stays empty and nullopt is returned, which the
             // offline rows then report as a mismatch.
             return result ? result->error : std::nullopt;
         } },
    };
    // reachesServer follows the internet status alone. Wi-Fi with no internet is still offline,
    // while carrier data with no Wi-Fi goes through.
    const struct {
        Status internet;
        Status wifi;
        bool reachesServer;
    } networks[] = {
        { Status::NotReachable, Status::NotReachable, false },
        // Wi-Fi without a way out is still offline.
        { Status::NotReachable, Status::ReachableViaWiFiNetwork, false },
        { Status::ReachableViaCarrierDataNetwork, Status::NotReachable, true },
        { Status::ReachableViaWiFiNetwork, Status::ReachableViaWiFiNetwork, true },
    };
    for (auto& door : doors) {
        for (auto& network : networks) {
            // The status is printed as its integer value, because the trace needs a string.
            SCOPED_TRACE(std::string(door.name) + ", internet " + std::to_string(static_cast<int>(network.internet)));
            // A fresh server for each case, so requests().size() counts only this case's request.
            test::TestHTTPServer server([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
                connection.respond(200, "ok", "text/plain");
            });
            // The main loop is given a reachability that reports this row's two statuses for the
            // whole case.
            test::MainLoop main(std::make_shared<FixedReachability>(network.internet, network.wifi));
            auto error = door.send(main, server.url("/service"));
            // Offline, the server must see zero requests, not just send an error back.
            EXPECT_EQ(server.requests().size(), network.reachesServer ? 1u : 0u);
            // An offline failure carries the platform's no-network message, the same through both
            // doors.
            if (network.reachesServer)
                EXPECT_EQ(error, std::nullopt);
            else
                EXPECT_EQ(error, std::string(Platform::noNetworkMessage));
        }
    }
}
