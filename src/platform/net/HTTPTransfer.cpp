#include "platform/net/HTTPTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace kw {

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isHTTPURL(const std::string& url)
{
    CURLU* handle = curl_url();
    if (!handle)
        return false;
    bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    if (ok)
        ok = curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    if (ok)
        ok = (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0) && host && *host;
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(handle);
    return ok;
}

} // namespace

struct HTTPTransfer::Curl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    // Response bookkeeping from the header lines of the response being received.
    bool responseSent = false;
    bool blockHasLocation = false;
    std::int64_t blockContentLength = -1;
    bool blockChunked = false;
    std::chrono::steady_clock::time_point lastProgress;
    curl_off_t lastBytes = -1;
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
    if (!isHTTPURL(request.url))
        return nullptr;
    std::shared_ptr<HTTPTransfer> transfer(new HTTPTransfer(std::move(request), delegate));
    auto& curl = *transfer->m_curl;
    curl.easy = curl_easy_init();
    curl.multi = curl_multi_init();
    if (!curl.easy || !curl.multi)
        return nullptr;
    for (auto& [name, value] : transfer->m_request.headers)
        curl.headers = curl_slist_append(curl.headers, (name + ": " + value).c_str());
    CURL* easy = curl.easy;
    curl_easy_setopt(easy, CURLOPT_URL, transfer->m_request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, curl.headers);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, +[](char* buffer, size_t size, size_t count, void* self) -> size_t {
        return static_cast<HTTPTransfer*>(self)->m_cancelled ? 0 : static_cast<HTTPTransfer*>(self)->onHeaderLine(std::string_view(buffer, size * count));
    });
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* buffer, size_t size, size_t count, void* self) -> size_t {
        return static_cast<HTTPTransfer*>(self)->onData(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer), size * count));
    });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_multi_add_handle(curl.multi, easy);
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

size_t HTTPTransfer::onHeaderLine(std::string_view line)
{
    auto& curl = *m_curl;
    if (line.rfind("HTTP/", 0) == 0) {
        curl.blockHasLocation = false;
        curl.blockContentLength = -1;
        curl.blockChunked = false;
        return line.size();
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        if (strcasecmp(name.c_str(), "location") == 0)
            curl.blockHasLocation = true;
        else if (strcasecmp(name.c_str(), "content-length") == 0)
            curl.blockContentLength = std::strtoll(std::string(value).c_str(), nullptr, 10);
        else if (strcasecmp(name.c_str(), "transfer-encoding") == 0 && std::string(value).find("chunked") != std::string::npos)
            curl.blockChunked = true;
        return line.size();
    }
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(curl.easy, CURLINFO_RESPONSE_CODE, &status);
        // Interim answers and redirects that will be followed are not the response.
        bool interim = status >= 100 && status < 200;
        bool redirect = status >= 300 && status < 400 && curl.blockHasLocation;
        if (!interim && !redirect && !curl.responseSent) {
            curl.responseSent = true;
            HTTPResponse response;
            response.statusCode = status;
            response.expectedContentLength = curl.blockChunked ? -1 : curl.blockContentLength;
            char* effective = nullptr;
            curl_easy_getinfo(curl.easy, CURLINFO_EFFECTIVE_URL, &effective);
            response.url = effective ? effective : m_request.url;
            if (m_delegate)
                m_delegate->didReceiveResponse(*this, response);
        }
    }
    return m_cancelled ? 0 : line.size();
}

size_t HTTPTransfer::onData(std::span<const std::uint8_t> data)
{
    if (m_cancelled)
        return 0;
    if (!m_curl->responseSent) {
        // A server that sent a body without a header block still answered.
        m_curl->responseSent = true;
        HTTPResponse response;
        response.url = m_request.url;
        if (m_delegate)
            m_delegate->didReceiveResponse(*this, response);
    }
    if (m_delegate && !data.empty())
        m_delegate->didReceiveData(*this, data);
    return m_cancelled ? 0 : data.size();
}

void HTTPTransfer::run()
{
    auto& curl = *m_curl;
    curl.lastProgress = std::chrono::steady_clock::now();
    const auto started = curl.lastProgress;
    std::optional<std::string> failure;
    bool finished = false;
    while (!m_cancelled) {
        int running = 0;
        CURLMcode code = curl_multi_perform(curl.multi, &running);
        if (code != CURLM_OK) {
            failure = curl_multi_strerror(code);
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(curl.multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            if (message->data.result == CURLE_OK)
                finished = true;
            else
                failure = curl_easy_strerror(message->data.result);
        }
        if (finished || failure || !running)
            break;

        // Progress is anything moving in either direction; the timeout counts from the last.
        curl_off_t received = 0;
        curl_off_t sent = 0;
        curl_easy_getinfo(curl.easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
        curl_easy_getinfo(curl.easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        auto now = std::chrono::steady_clock::now();
        if (m_request.eventWindow && now - started >= *m_request.eventWindow) {
            m_cancelled = true;
            break;
        }
        if (received + sent != curl.lastBytes) {
            curl.lastBytes = received + sent;
            curl.lastProgress = now;
        } else if (now - curl.lastProgress >= m_request.timeout) {
            failure = "The request timed out.";
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_request.timeout - (now - curl.lastProgress)).count();
        curl_multi_poll(curl.multi, nullptr, 0, static_cast<int>(std::clamp<long long>(left, 1, 250)), nullptr);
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
    if (finished && !failure) {
        if (!curl.responseSent) {
            curl.responseSent = true;
            HTTPResponse response;
            curl_easy_getinfo(curl.easy, CURLINFO_RESPONSE_CODE, &response.statusCode);
            response.expectedContentLength = curl.blockChunked ? -1 : curl.blockContentLength;
            response.url = m_request.url;
            m_delegate->didReceiveResponse(*this, response);
        }
        m_delegate->didFinishLoading(*this);
    } else {
        m_delegate->didFailWithError(*this, failure.value_or("The transfer ended unexpectedly."));
    }
}

std::string stringByAddingPercentEscapes(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool escape = c <= 0x20 || c >= 0x7F || std::strchr("\"%<>\\^`{}|", c) != nullptr;
        if (escape) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace kw
