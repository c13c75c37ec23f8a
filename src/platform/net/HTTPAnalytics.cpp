/*
 * Reports analytics sessions and events as form POSTs sent in order from one worker thread,
 * started by the first report. startSession picks the endpoint and a fresh session identifier;
 * logEvent builds the fields, and enqueue encodes them under m_mutex and wakes the worker. work
 * takes one body at a time and posts it with the lock released, keeping m_busy set meanwhile so
 * waitUntilIdle also waits for the report in flight. The destructor sets m_stopping, which both
 * ends the worker loop and, through the progress callback, aborts a post under way.
 */
#include "platform/net/HTTPAnalytics.h"

#include "platform/Platform.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ServiceSettings.h"
#include "platform/foundation/Text.h"

#include <chrono>
#include <curl/curl.h>
#include <random>

namespace kw {

namespace {

std::string randomSessionIdentifier()
{
    // Each of the 32 draws picks one of 16 hex digits, so the identifier carries 128 random bits.
    std::random_device device;
    static constexpr char digits[] = "0123456789abcdef";
    std::string identifier;
    for (int i = 0; i < 32; ++i)
        identifier += digits[device() % 16];
    return identifier;
}

std::string nowText()
{
    // Whole seconds since the Unix epoch, as decimal text.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return std::to_string(seconds);
}

} // namespace

HTTPAnalytics::HTTPAnalytics(std::optional<std::string> endpoint)
    : m_givenEndpoint(std::move(endpoint))
{
}

HTTPAnalytics::~HTTPAnalytics()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Reports not yet taken by the worker are dropped, not sent.
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

std::string HTTPAnalytics::formBody(const Parameters& fields)
{
    return formEncoded(fields);
}

std::optional<std::string> HTTPAnalytics::endpoint() const
{
    std::lock_guard lock(m_mutex);
    return m_endpoint;
}

void HTTPAnalytics::startSession(const std::string& apiKey)
{
    m_key = apiKey;
    m_session = randomSessionIdentifier();
    // A given endpoint wins over the setting; an empty given string counts as none.
    auto endpoint = m_givenEndpoint ? m_givenEndpoint : ServiceSettings::nonEmptyValue(endpointSetting);
    if (endpoint && endpoint->empty())
        endpoint.reset();
    {
        std::lock_guard lock(m_mutex);
        m_endpoint = endpoint;
    }
    if (!endpoint) {
        // Without an endpoint nothing is queued, so no worker thread is ever started.
        KW_LOG("analytics session started with key %@; no analytics endpoint configured, events are only logged", redactedSecret(apiKey));
        return;
    }
    KW_LOG("analytics session started with key %@, reporting to %@", redactedSecret(apiKey), redactingCredentials(*endpoint));
    enqueue({{"kind", "session"}, {"key", m_key}, {"session", m_session}, {"time", nowText()}});
}

void HTTPAnalytics::logEvent(const std::string& name, const Parameters& parameters)
{
    // Before startSession the session is empty, so events are dropped, not reported under no
    // session.
    if (m_session.empty()) {
        KW_LOG("analytics event %@ before any session: dropped", name);
        return;
    }
    if (!endpoint()) {
        KW_LOG("analytics event %@", name);
        return;
    }
    Parameters fields {{"kind", "event"}, {"key", m_key}, {"session", m_session}, {"time", nowText()}, {"name", name}};
    for (const auto& [parameter, value] : parameters)
        fields.emplace_back("p." + parameter, value);
    enqueue(std::move(fields));
}

void HTTPAnalytics::enqueue(Parameters fields)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(formBody(fields));
        // The worker starts with the first report and lives until the destructor joins it.
        if (!m_worker.joinable())
            m_worker = std::thread([this] { work(); });
    }
    m_wake.notify_all();
}

void HTTPAnalytics::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return m_queue.empty() && !m_busy; });
}

void HTTPAnalytics::work()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        // Stopping is checked before the queue, so bodies still queued at shutdown are never
        // posted.
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            break;
        std::string body = std::move(m_queue.front());
        m_queue.pop_front();
        // The endpoint is copied under the lock, since a later startSession may replace it while
        // this report is posted.
        std::string url = m_endpoint.value_or("");
        m_busy = true;
        // The lock must be free during the post: the progress callback locks m_mutex on this
        // thread, and enqueue must not wait on a slow report.
        lock.unlock();
        post(url, body);
        lock.lock();
        m_busy = false;
        // Idle waiters are woken only once the queue has drained, matching their predicate.
        if (m_queue.empty())
            m_idle.notify_all();
    }
    // Releases anyone blocked in waitUntilIdle when shutdown leaves work undone.
    m_busy = false;
    m_idle.notify_all();
}

void HTTPAnalytics::post(const std::string& url, const std::string& body)
{
    // Reports go out through libcurl directly rather than a transfer, so they ask here what every
    // transfer asks.
    if (Platform::isOffline()) {
        KW_LOG("analytics report to %@ not sent: %@", redactingCredentials(url), std::string(Platform::noNetworkMessage));
        return;
    }
    CURL* easy = curl_easy_init();
    if (!easy) {
        KW_LOG("analytics report not sent: libcurl could not start");
        return;
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    // Small forms go in one piece, without waiting for a "100 Continue".
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    // An endpoint with any other scheme fails instead of being fetched.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 15000L);
    // Timeouts then use no signals, which a background thread needs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The answer's body says nothing we use, but it is not read without end either: an endpoint
    // that keeps talking has the report fail.
    std::size_t answered = 0;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void* counter) -> size_t {
        auto& bytes = *static_cast<std::size_t*>(counter);
        bytes += size * count;
        // Returning 0 makes libcurl end the transfer with a write error; with a 16384-byte limit,
        // the chunk that takes the total to 16385 ends it.
        return bytes > maximumAnswerBytes ? 0 : size * count;
    });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answered);
    // Destroying the reporter abandons a report under way rather than waiting out its timeout.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // A nonzero return aborts the transfer, so a shutdown stops a post within libcurl's next
    // progress call.
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, +[](void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
        auto* analytics = static_cast<HTTPAnalytics*>(self);
        std::lock_guard lock(analytics->m_mutex);
        return analytics->m_stopping ? 1 : 0;
    });
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    CURLcode result = curl_easy_perform(easy);
    long status = 0;
    // Status stays 0 when no answer arrived.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    std::string shownURL = redactingCredentials(url);
    // The size check comes first, since an oversized answer also shows as a libcurl error.
    if (answered > maximumAnswerBytes)
        KW_LOG("analytics report to %@ failed: %@", shownURL, "the answer was larger than " + std::to_string(maximumAnswerBytes) + " bytes");
    else if (result != CURLE_OK)
        KW_LOG("analytics report to %@ failed: %@", shownURL, std::string(curl_easy_strerror(result)));
    else if (status < 200 || status > 299)
        KW_LOG("analytics report to %@ refused with status %@", shownURL, status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
}

} // namespace kw
