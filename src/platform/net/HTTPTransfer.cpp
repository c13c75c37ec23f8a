#include "platform/net/HTTPTransfer.h"

#include "platform/Platform.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace kw {

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What a transfer that went quiet for too long fails with, whether libcurl's connect timeout or
// our own idle clock noticed.
constexpr const char* timedOutMessage = "The request timed out.";

// What a transfer that outlived its deadline fails with, in the largest whole unit.
std::string tookTooLongMessage(std::chrono::milliseconds deadline)
{
    auto count = [](long long n, const char* unit) { return std::to_string(n) + " " + unit + (n == 1 ? "" : "s"); };
    auto ms = deadline.count();
    std::string length = ms % 60000 == 0 ? count(ms / 60000, "minute") : ms % 1000 == 0 ? count(ms / 1000, "second") : count(ms, "millisecond");
    return "The download took longer than " + length + ".";
}

} // namespace

struct HTTPTransfer::Curl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    bool responseSent = false;
    bool timedOut = false;
    // The idle clock: bytes moved either way so far, and when that last changed.
    std::int64_t lastBytes = 0;
    std::chrono::steady_clock::time_point lastProgress;
    // cancel() wakes the multi handle under this; run() takes the handle down under it.
    std::mutex wakeMutex;

    ~Curl()
    {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        if (headers)
            curl_slist_free_all(headers);
    }

    // The request as libcurl should send it.
    bool configure(const HTTPRequest& request, HTTPTransfer* transfer)
    {
        easy = curl_easy_init();
        multi = curl_multi_init();
        if (!easy || !multi)
            return false;
        for (auto& [name, value] : request.headers)
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
        // libcurl would hold a larger body back until the server says "100 Continue", which
        // plenty of servers never do: send it straight away.
        if (request.body)
            headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        if (request.body) {
            // The body is copied, so the request may go away before the transfer runs.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body->data());
            if (request.method != "POST")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        } else if (request.method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t { 0 });
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, "");
        } else if (request.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            if (request.method != "GET")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // Looking up and connecting move no bytes, so the idle clock would not see them stall:
        // libcurl times that part itself.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<std::chrono::milliseconds::rep>(request.timeout.count(), 1)));
        // Some servers compress whatever the request asked for. Offering every encoding libcurl
        // can undo lets it decode them all, so the data callbacks always carry the document's own
        // bytes, and any size limit a caller keeps counts those, not the compressed ones.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, +[](char* buffer, size_t size, size_t count, void* self) -> size_t {
            return static_cast<HTTPTransfer*>(self)->onHeaderLine(std::string_view(buffer, size * count));
        });
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* buffer, size_t size, size_t count, void* self) -> size_t {
            return static_cast<HTTPTransfer*>(self)->onData(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer), size * count));
        });
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, +[](void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) -> int {
            return static_cast<HTTPTransfer*>(self)->onProgress(received + sent) ? 0 : 1;
        });
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer);
        return curl_multi_add_handle(multi, easy) == CURLM_OK;
    }

    // A redirect libcurl goes on to follow: a 3xx status with a Location it can use.
    bool isFollowedRedirect(long status) const
    {
        curl_header* location = nullptr;
        return status >= 300 && status < 400 && curl_easy_header(easy, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK && *location->value;
    }

    // The body arrives decoded, so a length the server announced for its encoded form says
    // nothing about the bytes the delegate will get.
    bool isContentEncoded() const
    {
        curl_header* encoding = nullptr;
        if (curl_easy_header(easy, "Content-Encoding", 0, CURLH_HEADER, -1, &encoding) != CURLHE_OK)
            return false;
        auto value = trimASCIIWhitespace(encoding->value);
        return !value.empty() && !equalsIgnoringASCIICase(value, "identity");
    }
};

HTTPTransfer::HTTPTransfer(HTTPRequest request, HTTPTransferDelegate* delegate)
    : m_request(std::move(request))
    , m_delegate(delegate)
    , m_curl(std::make_unique<Curl>())
{
}

HTTPTransfer::~HTTPTransfer() = default;

std::shared_ptr<HTTPTransfer> HTTPTransfer::create(HTTPRequest request, HTTPTransferDelegate* delegate)
{
    initialiseCurlOnce();
    if (!isHTTPURL(request.url) || !hostOfURL(request.url))
        return nullptr;
    std::shared_ptr<HTTPTransfer> transfer(new HTTPTransfer(std::move(request), delegate));
    if (!transfer->m_curl->configure(transfer->m_request, transfer.get()))
        return nullptr;
    return transfer;
}

void HTTPTransfer::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    std::lock_guard lock(m_curl->wakeMutex);
    if (m_curl->multi)
        curl_multi_wakeup(m_curl->multi);
}

void HTTPTransfer::sendResponse()
{
    auto& curl = *m_curl;
    if (curl.responseSent)
        return;
    curl.responseSent = true;
    HTTPResponse response;
    curl_easy_getinfo(curl.easy, CURLINFO_RESPONSE_CODE, &response.statusCode);
    curl_off_t length = -1;
    curl_easy_getinfo(curl.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    response.expectedContentLength = curl.isContentEncoded() ? -1 : length;
    char* effective = nullptr;
    curl_easy_getinfo(curl.easy, CURLINFO_EFFECTIVE_URL, &effective);
    response.url = effective ? effective : m_request.url;
    if (m_delegate)
        m_delegate->didReceiveResponse(*this, response);
}

size_t HTTPTransfer::onHeaderLine(std::string_view line)
{
    if (m_cancelled)
        return 0;
    // The blank line that ends a header block: this is the response, unless it is an interim
    // answer or a redirect that libcurl follows.
    if (trimASCIIWhitespace(line).empty()) {
        long status = 0;
        curl_easy_getinfo(m_curl->easy, CURLINFO_RESPONSE_CODE, &status);
        bool interim = status >= 100 && status < 200;
        if (!interim && !m_curl->isFollowedRedirect(status))
            sendResponse();
    }
    return m_cancelled ? 0 : line.size();
}

size_t HTTPTransfer::onData(std::span<const std::uint8_t> data)
{
    if (m_cancelled)
        return 0;
    // Body bytes mean the server has answered, even without a header block we took for it.
    sendResponse();
    if (m_delegate && !data.empty())
        m_delegate->didReceiveData(*this, data);
    return m_cancelled ? 0 : data.size();
}

bool HTTPTransfer::onProgress(std::int64_t bytesMoved)
{
    if (m_cancelled)
        return false;
    auto& curl = *m_curl;
    auto now = std::chrono::steady_clock::now();
    if (bytesMoved != curl.lastBytes) {
        curl.lastBytes = bytesMoved;
        curl.lastProgress = now;
    } else if (now - curl.lastProgress >= m_request.timeout) {
        curl.timedOut = true;
        return false;
    }
    return true;
}

void HTTPTransfer::run()
{
    // Offline, nothing leaves the device: the request fails as one to a server that cannot be
    // reached does, before libcurl looks the host up. Asked here, where every request of the app
    // passes, so no caller can forget to.
    if (Platform::isOffline()) {
        if (!m_cancelled && m_delegate)
            m_delegate->didFailWithError(*this, Platform::noNetworkMessage);
        return;
    }
    auto& curl = *m_curl;
    const auto started = std::chrono::steady_clock::now();
    curl.lastProgress = started;
    std::optional<CURLcode> result;
    std::optional<std::string> failure;
    // libcurl calls onProgress whenever it runs the transfer; the poll wakes in time for the idle
    // clock, the deadline and the event window to be looked at, and cancel() wakes it early.
    while (!m_cancelled) {
        int running = 0;
        if (CURLMcode code = curl_multi_perform(curl.multi, &running); code != CURLM_OK) {
            failure = curl_multi_strerror(code);
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(curl.multi, &queued)) {
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
        }
        if (result || !running)
            break;
        auto now = std::chrono::steady_clock::now();
        auto wakeAt = curl.lastProgress + m_request.timeout;
        if (m_request.deadline) {
            if (now - started >= *m_request.deadline) {
                failure = tookTooLongMessage(*m_request.deadline);
                break;
            }
            wakeAt = std::min(wakeAt, started + *m_request.deadline);
        }
        if (m_request.eventWindow) {
            if (now - started >= *m_request.eventWindow) {
                m_cancelled = true;
                break;
            }
            wakeAt = std::min(wakeAt, started + *m_request.eventWindow);
        }
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now).count();
        curl_multi_poll(curl.multi, nullptr, 0, static_cast<int>(std::clamp<long long>(wait, 1, INT_MAX)), nullptr);
    }
    {
        // After this, cancel() must not touch the multi handle.
        std::lock_guard lock(curl.wakeMutex);
        curl_multi_remove_handle(curl.multi, curl.easy);
        curl_multi_cleanup(curl.multi);
        curl.multi = nullptr;
    }
    if (m_cancelled || !m_delegate)
        return;
    if (result == CURLE_OK) {
        sendResponse();
        m_delegate->didFinishLoading(*this);
        return;
    }
    if (!failure && result)
        failure = curl.timedOut || *result == CURLE_OPERATION_TIMEDOUT ? timedOutMessage : curl_easy_strerror(*result);
    m_delegate->didFailWithError(*this, failure.value_or("The transfer ended unexpectedly."));
}

} // namespace kw
