#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace kw {

// Where a waiting operation stands in its queue: higher runs first, equal runs in the order added.
enum class QueuePriority {
    VeryLow = -8,
    Low = -4,
    Normal = 0,
    High = 4,
    VeryHigh = 8,
};

// One unit of background work for an OperationQueue. Subclasses put the work in main(), which a
// queue worker runs once; everything else here may be called from any thread.
//
// Cancelling is cooperative: an operation that has not started never starts, one that is running
// is told through isCancelled() and its cancel hook, and is done when main() returns.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    virtual ~Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // The work, run on a queue worker. It must not throw: nothing would be left to report to.
    virtual void main() = 0;

    // Marks the operation cancelled and runs the cancel hook on the calling thread. If it is still
    // waiting in a queue it leaves the queue and is finished at once. Does nothing once finished or
    // already cancelled.
    void cancel();

    // Runs on the cancelling thread, at most once. Set while already cancelled it runs at once on
    // the calling thread, so main() can start a transfer, then hand over the way to stop it,
    // without a window in which a cancel goes unheard. Ignored once finished.
    void setCancelHook(std::function<void()> hook);

    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;

    // Blocks until the operation is finished. Never returns for an operation no queue accepted.
    void waitUntilFinished() const;

    // Read by the queue each time it picks what runs next, so changing it moves a waiting
    // operation at once.
    QueuePriority queuePriority() const { return m_queuePriority.load(); }
    void setQueuePriority(QueuePriority priority) { m_queuePriority.store(priority); }

protected:
    Operation() = default;

private:
    friend class OperationQueue;

    enum class State {
        Unqueued,
        Waiting,
        Executing,
        Finished,
    };
    enum class Admission {
        Rejected,
        Waiting,
        Finished,
    };

    // Queue-side transitions; the queue calls them under its own lock.
    Admission admit(std::function<void(Operation&)> withdraw);
    bool beginExecuting();
    void markFinished();

    std::atomic<QueuePriority> m_queuePriority { QueuePriority::Normal };

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finishedCondition;
    State m_state = State::Unqueued;
    bool m_cancelled = false;
    std::function<void()> m_cancelHook;
    // Set by the accepting queue, cleared when finished: takes a cancelled waiting operation out
    // of the queue rather than leaving it until a worker gets round to it.
    std::function<void(Operation&)> m_withdraw;
};

} // namespace kw
