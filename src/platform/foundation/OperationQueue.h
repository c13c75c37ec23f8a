#pragma once

#include "platform/foundation/Operation.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kw {

// Runs operations on its own worker threads, at most maxConcurrentOperationCount at a time,
// highest queue priority first and in the order added within one priority. The feed queue runs
// two at once, the download queue one.
//
// Every member may be called from any thread. Workers start when there is work for them and live
// until the queue is destroyed. Destroying the queue cancels what still waits and blocks until
// what runs has returned, so it must not be destroyed from one of its own operations.
class OperationQueue {
public:
    OperationQueue(int maxConcurrentOperationCount, std::string name);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const std::string& name() const;

    // Counts below one are taken as one. Lowering it lets running operations finish; raising it
    // starts waiting ones at once.
    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);

    // False, and nothing changes, for an operation that is null, was ever accepted by a queue
    // (this one or another), or arrives while the queue is being destroyed. An operation cancelled
    // before it is added is accepted and finishes at once without running.
    bool addOperation(std::shared_ptr<Operation> operation);

    // Wraps the block in an operation and adds it; the result can be cancelled or waited for.
    // Null while the queue is being destroyed.
    std::shared_ptr<Operation> addOperationWithBlock(std::function<void()> block);

    // Cancels every waiting and running operation; see Operation::cancel().
    void cancelAllOperations();

    // The running and waiting operations, in the order they were added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;

    // Blocks until nothing waits or runs and the queue has let go of every finished operation.
    // Called from one of this queue's own operations it never returns.
    void waitUntilAllOperationsAreFinished() const;

private:
    // Shared with the operations it holds, which reach back to it when cancelled and may outlive
    // the queue.
    struct Core;
    std::shared_ptr<Core> m_core;
};

} // namespace kw
