#pragma once

#include "platform/net/Analytics.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kw {

// Analytics reported over HTTP. Each report is one POST to the endpoint, a form
// (application/x-www-form-urlencoded) with the fields
//   kind     "session" when a session starts, "event" for an event
//   key      the app's analytics key
//   session  a random identifier of this run's session (32 hex digits)
//   time     seconds since 1970 when the report was made
//   name     the event's name (events only)
//   p.NAME   each event parameter
// Any 2xx answer is taken as received; other answers, answers past maximumAnswerBytes and
// transport failures are logged and the report dropped (analytics never retries and never bothers the user).
//
// The endpoint is the one given, else the services setting "analytics_url" read when the session
// starts; without one, sessions and events are only logged. Reports go out in order on one
// background thread; destroying the reporter abandons what has not been sent.
class HTTPAnalytics final : public Analytics {
public:
    static constexpr const char* endpointSetting = "analytics_url";
    // An endpoint acknowledges a report with its status; a body, if any, is a line or two. One
    // that sends more than this has the report count as failed, and the rest is not read.
    static constexpr std::size_t maximumAnswerBytes = 16 * 1024;

    explicit HTTPAnalytics(std::optional<std::string> endpoint = std::nullopt);
    ~HTTPAnalytics() override;
    HTTPAnalytics(const HTTPAnalytics&) = delete;
    HTTPAnalytics& operator=(const HTTPAnalytics&) = delete;

    void startSession(const std::string& apiKey) override;
    void logEvent(const std::string& name, const Parameters& parameters = {}) override;

    // Where this session reports; nothing before a session or when none is configured.
    std::optional<std::string> endpoint() const;
    const std::string& sessionIdentifier() const { return m_session; }

    // Blocks until every report queued so far has been sent or dropped (tools and tests).
    void waitUntilIdle();

    // The report's form body, as sent.
    static std::string formBody(const Parameters& fields);

private:
    void enqueue(Parameters fields);
    void work();
    void post(const std::string& url, const std::string& body);

    std::optional<std::string> m_givenEndpoint;
    std::string m_key;
    std::string m_session;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<std::string> m_endpoint;
    std::deque<std::string> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace kw
