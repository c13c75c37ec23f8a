#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

namespace kw {

struct HTTPRequest {
    std::string url;
    // Sent as given, in order, besides what HTTP itself needs (Host and the like).
    std::vector<std::pair<std::string, std::string>> headers;
    // The longest the transfer may go without any progress (connecting, sending or receiving)
    // before it fails as timed out.
    std::chrono::milliseconds timeout { 60000 };
    // When set, the transfer is abandoned (silently, as if cancelled) once this much time has
    // passed since run() began, whatever its progress.
    std::optional<std::chrono::milliseconds> eventWindow;
    // When set, the longest the whole transfer may take, however steadily bytes arrive (a server
    // that sends a byte a second is never idle). Past it the transfer fails, as a timed-out one
    // does, with a message that names the limit.
    std::optional<std::chrono::milliseconds> deadline;
    // Last, so the positional initialisers callers use for plain GETs keep their meaning.
    // "GET", "POST" or another method the server knows.
    std::string method = "GET";
    // Sent after the head when set (a form post); its Content-Type goes in `headers`.
    std::optional<std::string> body;
};

struct HTTPResponse {
    long statusCode = 0;
    // The length the server announced for the body; -1 when it announced none, or announced the
    // length of a compressed form the body is decoded from.
    std::int64_t expectedContentLength = -1;
    bool isHTTP = true;
    std::string url;
};

class HTTPTransfer;

// Told what happens to a transfer, on the thread that runs it. After didFinishLoading or
// didFailWithError nothing more is said; a cancelled transfer says nothing more at all.
class HTTPTransferDelegate {
public:
    virtual ~HTTPTransferDelegate() = default;
    virtual void didReceiveResponse(HTTPTransfer& transfer, const HTTPResponse& response) = 0;
    virtual void didReceiveData(HTTPTransfer& transfer, std::span<const std::uint8_t> data) = 0;
    virtual void didFinishLoading(HTTPTransfer& transfer) = 0;
    virtual void didFailWithError(HTTPTransfer& transfer, const std::string& message) = 0;
};

// One HTTP request through libcurl, a GET unless the request names another method. Redirects are
// followed (a POST answered with 301, 302 or 303 goes on as a GET, as browsers do); nothing is
// cached; HTTP error statuses are responses like any other, only transport problems are failures.
// While the installed platform says the device is offline, every transfer fails at once with
// Platform::noNetworkMessage and sends nothing.
class HTTPTransfer {
public:
    ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    // Nothing when the URL cannot be used (not an http or https address, or malformed).
    static std::shared_ptr<HTTPTransfer> create(HTTPRequest request, HTTPTransferDelegate* delegate);

    // Performs the transfer on the calling thread, calling the delegate as events arrive, and
    // returns once it has ended: finished, failed or cancelled.
    void run();

    // Stops the transfer from any thread; run() returns promptly and the delegate hears nothing
    // more. Safe before run() (which then returns at once) and after it ended.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    const HTTPRequest& request() const { return m_request; }

private:
    HTTPTransfer(HTTPRequest request, HTTPTransferDelegate* delegate);
    std::size_t onHeaderLine(std::string_view line);
    std::size_t onData(std::span<const std::uint8_t> data);
    bool onProgress(std::int64_t bytesMoved);
    void sendResponse();
    struct Curl;

    HTTPRequest m_request;
    HTTPTransferDelegate* m_delegate = nullptr;
    std::atomic<bool> m_cancelled { false };
    std::unique_ptr<Curl> m_curl;
};

} // namespace kw
