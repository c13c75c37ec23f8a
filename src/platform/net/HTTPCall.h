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
//   auto call = HTTPCall::start(request, [](const HTTPCallResult& result) { ... });
//
// The call keeps itself alive until the completion has run or been dropped; holding the pointer
// is needed only to cancel it. cancel() (main thread) stops the transfer and drops the completion,
// which then never runs. Start and cancel on the main thread.
class HTTPCall : public std::enable_shared_from_this<HTTPCall> {
public:
    using Completion = std::function<void(const HTTPCallResult&)>;

    // A body larger than this fails the call, so a misbehaving server cannot fill the memory.
    static constexpr std::size_t maximumBodyBytes = 4 * 1024 * 1024;

    static std::shared_ptr<HTTPCall> start(HTTPRequest request, Completion completion);
    ~HTTPCall();
    HTTPCall(const HTTPCall&) = delete;
    HTTPCall& operator=(const HTTPCall&) = delete;

    void cancel();
    // The completion has run or the call was cancelled.
    bool isFinished() const;

    const HTTPRequest& request() const { return m_request; }

private:
    HTTPCall(HTTPRequest request, Completion completion);
    void run();
    void deliver(HTTPCallResult result);
    class Receiver;

    HTTPRequest m_request;
    mutable std::mutex m_mutex;
    Completion m_completion;
    bool m_finished = false;
    std::shared_ptr<HTTPTransfer> m_transfer;
};

} // namespace kw
