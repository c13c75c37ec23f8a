#pragma once

#include "platform/net/HTTPTransfer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kw {

// What one request came to. `error` is set when no answer arrived at all (the address could not
// be used, the connection failed or timed out); otherwise `status` and `body` are the server's
// answer, whatever its status.
struct HTTPCallResult {
    long status = 0;
    std::string body;
    std::optional<std::string> error;

    // An answer arrived and its status is 2xx.
    bool succeeded() const { return !error && status >= 200 && status < 300; }
};

// One request run on a background thread, its result handed once to the completion on the main
// thread. For the small exchanges of the social clients (token requests, form posts), where the
// whole answer is wanted at once.
//
//   auto call = HTTPCall::start(request, 16 * 1024, [](const HTTPCallResult& result) { ... });
//
// Each call names the most its answer's body may hold, fitting what the answer carries: a body
// that grows past it fails the call (`error` says so, the bytes are dropped), so a misbehaving
// server cannot fill the memory, nor anything that quotes the answer later.
//
// The call keeps itself alive until the completion has run or been dropped; holding the pointer
// is needed only to cancel it. cancel() (main thread) stops the transfer and drops the completion,
// which then never runs. Start and cancel on the main thread.
class HTTPCall : public std::enable_shared_from_this<HTTPCall> {
public:
    using Completion = std::function<void(const HTTPCallResult&)>;

    static std::shared_ptr<HTTPCall> start(HTTPRequest request, std::size_t maximumBodyBytes, Completion completion);
    ~HTTPCall();
    HTTPCall(const HTTPCall&) = delete;
    HTTPCall& operator=(const HTTPCall&) = delete;

    void cancel();
    // The completion has run or the call was cancelled.
    bool isFinished() const;

    const HTTPRequest& request() const { return m_request; }
    std::size_t maximumBodyBytes() const { return m_maximumBodyBytes; }

private:
    HTTPCall(HTTPRequest request, std::size_t maximumBodyBytes, Completion completion);
    void run();
    void deliver(HTTPCallResult result);
    class Receiver;

    HTTPRequest m_request;
    std::size_t m_maximumBodyBytes = 0;
    mutable std::mutex m_mutex;
    Completion m_completion;
    bool m_finished = false;
    std::shared_ptr<HTTPTransfer> m_transfer;
};

} // namespace kw
