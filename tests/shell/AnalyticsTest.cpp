/*
 * Tests the HTTP analytics reporter against a local test server. It checks that session and event
 * reports are posted as URL-encoded forms in order, and how it handles a missing, refusing,
 * unreachable or offline endpoint. It also covers overlong answers, events sent before a session,
 * and destroying the reporter while a server stalls. Each test queues reports, then calls
 * waitUntilIdle before it looks at the server's recorded requests or the captured log. formFields
 * decodes the posted bodies so fields can be compared by name.
 */
#include "platform/foundation/Log.h"
#include "platform/net/HTTPAnalytics.h"

#include "platform/device/Reachability.h"

#include "support/MainLoop.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace kw {
namespace {

// The fields of a form body, decoded.
std::map<std::string, std::string> formFields(const std::string& body)
{
    // Turns "%XX" into the byte with that hex value, and '+' into a space. For example,
    // "News+%26+Views" becomes "News & Views". A '%' without two characters after it is kept as it
    // is.
    auto decode = [](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i] == '+' ? ' ' : text[i];
            }
        }
        return out;
    };
    std::map<std::string, std::string> fields;
    size_t start = 0;
    // The <= bound lets a pair after a trailing '&' be looked at. Pairs without '=' are skipped,
    // and a repeated name keeps its last value. An empty body gives an empty map.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        std::string pair = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = pair.find('=');
        if (equals != std::string::npos)
            fields[decode(pair.substr(0, equals))] = decode(pair.substr(equals + 1));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return fields;
}

TEST(HTTPAnalytics, SessionAndEventsArePostedAsFormsInOrder)
{
    test::TestHTTPServer server([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(204, "");
    });
    HTTPAnalytics analytics(server.url("/analytics"));
    analytics.startSession("KEY0123456789ABCDEFG");
    analytics.logEvent("opened tab", {{"name", "News & Views"}});
    // Reports go out in the background, so requests are only counted after the reporter is idle.
    analytics.waitUntilIdle();

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/analytics");
        EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    }
    auto session = formFields(requests[0].body);
    EXPECT_EQ(session["kind"], "session");
    EXPECT_EQ(session["key"], "KEY0123456789ABCDEFG");
    // The session id is 32 characters long, and the event below must carry the same one.
    EXPECT_EQ(session["session"].size(), 32u);
    EXPECT_FALSE(session["time"].empty());
    auto event = formFields(requests[1].body);
    EXPECT_EQ(event["kind"], "event");
    EXPECT_EQ(event["name"], "opened tab");
    // Event parameters are posted under a "p." prefix. The '&' in the value has to be escaped, or
    // it would split the field.
    EXPECT_EQ(event["p.name"], "News & Views");
    EXPECT_EQ(event["session"], session["session"]);
}

TEST(HTTPAnalytics, WithoutAnEndpointOnlyLogs)
{
    LogCapture log;
    HTTPAnalytics analytics(std::string {});
    analytics.startSession("KEY");
    analytics.logEvent("tapped");
    analytics.waitUntilIdle();
    // An empty endpoint string leaves no endpoint at all, and the session's key is redacted in the
    // log line.
    EXPECT_EQ(analytics.endpoint(), std::nullopt);
    EXPECT_TRUE(log.containsMessage("analytics session started with key [redacted]; no analytics endpoint configured, events are only logged"));
    EXPECT_TRUE(log.containsMessage("analytics event tapped"));
}

TEST(HTTPAnalytics, RefusedOrUnreachableEndpointIsLoggedNotRetried)
{
    test::TestHTTPServer server([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(500, "no");
    });
    LogCapture log;
    {
        HTTPAnalytics analytics(server.url("/a"));
        analytics.startSession("KEY");
        analytics.waitUntilIdle();
    }
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(log.containsMessage("analytics report to " + server.url("/a") + " refused with status 500"));

    // A port nothing listens on: the report fails and is dropped.
    std::string closed = server.url("/a");
    server.stop();
    HTTPAnalytics analytics(closed);
    analytics.startSession("KEY");
    analytics.waitUntilIdle();
    bool failed = false;
    for (auto& message : log.messages())
        failed = failed || message.starts_with("analytics report to " + closed + " failed");
    EXPECT_TRUE(failed);
}

// Offline, reports are dropped as they are for an endpoint that cannot be reached, and the endpoint
// hears nothing of them.
TEST(HTTPAnalytics, OfflineNothingIsSent)
{
    test::TestHTTPServer server([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(204, "");
    });
    // The reachability reports no network for both of its statuses. While this loop exists the
    // reporter drops each report, giving one log line for the session and one for the event.
    test::MainLoop offline(std::make_shared<FixedReachability>(NetworkStatus::NotReachable, NetworkStatus::NotReachable));
    LogCapture log;
    HTTPAnalytics analytics(server.url("/a"));
    analytics.startSession("KEY");
    analytics.logEvent("opened tab");
    analytics.waitUntilIdle();
    EXPECT_TRUE(server.requests().empty());
    auto messages = log.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "analytics report to " + server.url("/a") + " not sent: No network connection."), 2);
}

// An endpoint that answers with more than an acknowledgement has the report fail without the rest
// being read; no line shows the app's key, nor a key in the endpoint's own address.
TEST(HTTPAnalytics, LongAnswersFailAndKeysStayOutOfTheLog)
{
    test::TestHTTPServer server([](const test::TestHTTPServer::Request& request, test::TestHTTPServer::Connection& connection) {
        // Paths starting with "/long" get one byte more than the reporter's limit, while the
        // others get 100 bytes.
        connection.respond(200, std::string(request.target.rfind("/long", 0) == 0 ? HTTPAnalytics::maximumAnswerBytes + 1 : 100, 'x'));
    });
    LogCapture log;
    for (const char* path : { "/long?token=T0KEN5ECRET", "/short?token=T0KEN5ECRET" }) {
        HTTPAnalytics analytics(server.url(path));
        analytics.startSession("KEY0123456789ABCDEFG");
        analytics.logEvent("opened tab");
        analytics.waitUntilIdle();
    }
    // Each of the two reporters sends a session and an event, which makes four requests. Only the
    // two sent to "/long" fail.
    EXPECT_EQ(server.requests().size(), 4u);
    auto messages = log.messages();
    // The token in the endpoint's query shows as "[redacted]" in log lines.
    std::string shown = server.url("/long?token=[redacted]");
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "analytics report to " + shown + " failed: the answer was larger than 16384 bytes"), 2);
    EXPECT_TRUE(log.containsMessage("analytics session started with key [redacted], reporting to " + shown));
    // Four lines in all: the two failures and the two session-start lines, one for each reporter.
    EXPECT_EQ(messages.size(), 4u) << "the short answers are taken as received";
    for (auto& line : log.lines()) {
        EXPECT_EQ(line.find("KEY0123456789ABCDEFG"), std::string::npos) << line;
        EXPECT_EQ(line.find("T0KEN5ECRET"), std::string::npos) << line;
    }
}

TEST(HTTPAnalytics, EventsBeforeASessionAreDropped)
{
    test::TestHTTPServer server([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(200, "");
    });
    HTTPAnalytics analytics(server.url("/a"));
    // No session has started, so the event is dropped before anything is posted.
    analytics.logEvent("early");
    analytics.waitUntilIdle();
    EXPECT_TRUE(server.requests().empty());
}

TEST(HTTPAnalytics, DestroyingTheReporterDoesNotWaitForAStalledServer)
{
    test::TestHTTPServer server([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        // Holds every request for 10 seconds, longer than the 5-second bound checked on
        // destruction.
        connection.pause(std::chrono::seconds(10));
    });
    auto analytics = std::make_unique<HTTPAnalytics>(server.url("/a"));
    analytics->startSession("KEY");
    // The reporter has to be waiting on the stalled server's answer when it goes, so the report
    // has to be at the server first.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server.requests().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << "the session report never reached the server";
    EXPECT_EQ(formFields(requests[0].body)["kind"], "session");

    auto destroying = std::chrono::steady_clock::now();
    analytics.reset();
    // Destruction must finish well before the stalled server's 10-second pause ends.
    EXPECT_LT(std::chrono::steady_clock::now() - destroying, std::chrono::seconds(5));
    server.stop();
}

} // namespace
} // namespace kw
