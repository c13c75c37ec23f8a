#include "platform/net/HTTPCall.h"

#include "platform/crypto/ThreadState.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <thread>

namespace kw {

// Gathers the answer on the transfer's thread.
class HTTPCall::Receiver final : public HTTPTransferDelegate {
public:
    explicit Receiver(std::size_t maximumBytes)
        : maximumBodyBytes(maximumBytes)
    {
    }

    const std::size_t maximumBodyBytes;
    HTTPCallResult result;
    bool ended = false;

    void didReceiveResponse(HTTPTransfer&, const HTTPResponse& response) override { result.status = response.statusCode; }
    void didReceiveData(HTTPTransfer& transfer, std::span<const std::uint8_t> data) override
    {
        if (data.size() > maximumBodyBytes - std::min(maximumBodyBytes, result.body.size())) {
            result.error = "The answer was larger than " + std::to_string(maximumBodyBytes) + " bytes.";
            std::string().swap(result.body);
            ended = true;
            transfer.cancel();
            return;
        }
        result.body.append(reinterpret_cast<const char*>(data.data()), data.size());
    }
    void didFinishLoading(HTTPTransfer&) override { ended = true; }
    void didFailWithError(HTTPTransfer&, const std::string& message) override
    {
        result.error = message;
        ended = true;
    }
};

HTTPCall::HTTPCall(HTTPRequest request, std::size_t maximumBodyBytes, Completion completion)
    : m_request(std::move(request))
    , m_maximumBodyBytes(maximumBodyBytes)
    , m_completion(std::move(completion))
{
}

HTTPCall::~HTTPCall() = default;

std::shared_ptr<HTTPCall> HTTPCall::start(HTTPRequest request, std::size_t maximumBodyBytes, Completion completion)
{
    std::shared_ptr<HTTPCall> call(new HTTPCall(std::move(request), maximumBodyBytes, std::move(completion)));
    // The thread holds the call until its result is handed over, so a caller may let go of it.
    std::thread([call] { call->run(); }).detach();
    return call;
}

void HTTPCall::run()
{
    Receiver receiver(m_maximumBodyBytes);
    std::shared_ptr<HTTPTransfer> transfer;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        transfer = HTTPTransfer::create(m_request, &receiver);
        m_transfer = transfer;
    }
    if (!transfer) {
        deliver(HTTPCallResult { 0, {}, "The address cannot be used: " + m_request.url });
        return;
    }
    transfer->run();
    {
        std::lock_guard lock(m_mutex);
        m_transfer.reset();
    }
    // A transfer cancelled through cancel() ends without an event and without a completion.
    if (!receiver.ended)
        receiver.result.error = receiver.result.error.value_or("The request was cancelled.");
    // The thread's own work ends before the hand-over: whoever gets the result may end the
    // process next, and nothing of this thread's (the transfer, the crypto library's state for
    // it) should be left half torn down then.
    transfer.reset();
    releaseThreadCryptoState();
    deliver(std::move(receiver.result));
}

void HTTPCall::deliver(HTTPCallResult result)
{
    auto loop = RunLoop::main();
    if (!loop)
        return;
    loop->post([self = shared_from_this(), result = std::move(result)] {
        Completion completion;
        {
            std::lock_guard lock(self->m_mutex);
            if (self->m_finished)
                return;
            self->m_finished = true;
            completion = std::move(self->m_completion);
        }
        if (completion)
            completion(result);
    });
}

void HTTPCall::cancel()
{
    std::shared_ptr<HTTPTransfer> transfer;
    Completion dropped;
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        dropped = std::move(m_completion);
        transfer = m_transfer;
    }
    if (transfer)
        transfer->cancel();
    // `dropped` goes out of scope here, outside the lock: whatever it captured may own this call.
}

bool HTTPCall::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

} // namespace kw
