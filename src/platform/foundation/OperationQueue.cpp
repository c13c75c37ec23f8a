#include "platform/foundation/OperationQueue.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

namespace kw {

namespace {

class BlockOperation final : public Operation {
public:
    explicit BlockOperation(std::function<void()> block)
        : m_block(std::move(block))
    {
    }

    void main() override
    {
        if (m_block)
            m_block();
        // Whatever the block captured goes with it, not with the last holder of the operation.
        m_block = nullptr;
    }

private:
    std::function<void()> m_block;
};

int atLeastOne(int count)
{
    return std::max(count, 1);
}

} // namespace

struct OperationQueue::Core {
    struct Entry {
        std::uint64_t sequence = 0;
        std::shared_ptr<Operation> operation;
    };

    Core(int maxConcurrent, std::string queueName)
        : name(std::move(queueName))
        , maxConcurrentOperationCount(atLeastOne(maxConcurrent))
    {
    }

    const std::string name;

    std::mutex mutex;
    // Workers wait here for something they may start.
    std::condition_variable workAvailable;
    // waitUntilAllOperationsAreFinished() waits here.
    std::condition_variable allFinished;

    int maxConcurrentOperationCount = 1;
    std::uint64_t nextSequence = 0;
    // In the order added; the priority is read when a worker picks, not kept sorted, because it
    // can change while the operation waits.
    std::list<Entry> waiting;
    std::vector<Entry> running;
    // Operations out of the lists but not yet finished and let go of.
    std::size_t releasing = 0;
    bool stopping = false;
    std::vector<std::thread> workers;

    bool idle() const { return waiting.empty() && running.empty() && releasing == 0; }

    bool canStartOne() const
    {
        return !waiting.empty() && running.size() < static_cast<std::size_t>(maxConcurrentOperationCount);
    }

    // Workers never exit before the queue does, so there is one for each operation that could run
    // now, up to the limit, and no more. Called under the lock.
    void ensureWorkers()
    {
        std::size_t wanted = std::min(static_cast<std::size_t>(maxConcurrentOperationCount), running.size() + waiting.size());
        while (!stopping && workers.size() < wanted)
            workers.emplace_back([this] { work(); });
    }

    // The earliest added among those with the highest priority. Called under the lock.
    Entry takeNext()
    {
        auto best = waiting.begin();
        auto bestPriority = best->operation->queuePriority();
        for (auto it = std::next(best); it != waiting.end(); ++it) {
            auto priority = it->operation->queuePriority();
            if (static_cast<int>(priority) > static_cast<int>(bestPriority)) {
                best = it;
                bestPriority = priority;
            }
        }
        Entry entry = std::move(*best);
        waiting.erase(best);
        return entry;
    }

    Entry takeRunning(const Operation& operation)
    {
        auto it = std::find_if(running.begin(), running.end(), [&](const Entry& e) { return e.operation.get() == &operation; });
        Entry entry = std::move(*it);
        running.erase(it);
        return entry;
    }

    void work()
    {
        if (!name.empty())
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());

        std::unique_lock lock(mutex);
        for (;;) {
            workAvailable.wait(lock, [this] { return stopping || canStartOne(); });
            if (stopping)
                return;

            Entry entry = takeNext();
            if (entry.operation->beginExecuting()) {
                Operation& operation = *entry.operation;
                running.push_back(std::move(entry));
                lock.unlock();
                operation.main();
                lock.lock();
                entry = takeRunning(operation);
            }
            // Either it ran, or it was cancelled just before a withdrawal could reach it.
            entry.operation->markFinished();

            // The operation's destructor may run here; it must not run under our lock, and
            // waiters must not be woken before it has.
            ++releasing;
            lock.unlock();
            entry.operation.reset();
            lock.lock();
            --releasing;
            if (idle())
                allFinished.notify_all();
        }
    }

    // Takes everything waiting out at once, so none of it can start while it is being cancelled.
    // Called under the lock; hand the result to cancelTaken() outside it.
    std::list<Entry> takeAllWaiting()
    {
        std::list<Entry> taken = std::move(waiting);
        waiting.clear();
        releasing += taken.size();
        return taken;
    }

    void cancelTaken(std::list<Entry> taken)
    {
        // They are out of the waiting list already, so cancel() finds nothing to withdraw.
        for (auto& entry : taken) {
            entry.operation->cancel();
            entry.operation->markFinished();
        }
        std::size_t count = taken.size();
        taken.clear();
        std::lock_guard lock(mutex);
        releasing -= count;
        if (idle())
            allFinished.notify_all();
    }

    // A waiting operation was cancelled: it leaves the queue finished, without running.
    void withdraw(Operation& operation)
    {
        std::shared_ptr<Operation> withdrawn;
        std::lock_guard lock(mutex);
        auto it = std::find_if(waiting.begin(), waiting.end(), [&](const Entry& e) { return e.operation.get() == &operation; });
        if (it == waiting.end())
            return; // a worker took it first and will finish it
        withdrawn = std::move(it->operation);
        waiting.erase(it);
        withdrawn->markFinished();
        if (idle())
            allFinished.notify_all();
    }
};

OperationQueue::OperationQueue(int maxConcurrentOperationCount, std::string name)
    : m_core(std::make_shared<Core>(maxConcurrentOperationCount, std::move(name)))
{
}

OperationQueue::~OperationQueue()
{
    std::list<Core::Entry> pending;
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_core->mutex);
        m_core->stopping = true;
        pending = m_core->takeAllWaiting();
        // No worker is started once stopping is set, so this is all of them.
        workers = std::move(m_core->workers);
        m_core->workers.clear();
    }
    m_core->workAvailable.notify_all();

    m_core->cancelTaken(std::move(pending));

    for (auto& worker : workers)
        worker.join();
}

const std::string& OperationQueue::name() const
{
    return m_core->name;
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->maxConcurrentOperationCount;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    {
        std::lock_guard lock(m_core->mutex);
        m_core->maxConcurrentOperationCount = atLeastOne(count);
        m_core->ensureWorkers();
    }
    m_core->workAvailable.notify_all();
}

bool OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation)
        return false;
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->stopping)
            return false;
        // The withdrawal holds the core weakly: a cancel may come after the queue is gone.
        auto withdraw = [weakCore = std::weak_ptr<Core>(m_core)](Operation& cancelled) {
            if (auto core = weakCore.lock())
                core->withdraw(cancelled);
        };
        switch (operation->admit(std::move(withdraw))) {
        case Operation::Admission::Rejected:
            return false;
        case Operation::Admission::Finished:
            return true;
        case Operation::Admission::Waiting:
            break;
        }
        m_core->waiting.push_back({ m_core->nextSequence++, std::move(operation) });
        m_core->ensureWorkers();
    }
    m_core->workAvailable.notify_one();
    return true;
}

std::shared_ptr<Operation> OperationQueue::addOperationWithBlock(std::function<void()> block)
{
    auto operation = std::make_shared<BlockOperation>(std::move(block));
    if (!addOperation(operation))
        return nullptr;
    return operation;
}

void OperationQueue::cancelAllOperations()
{
    std::list<Core::Entry> pending;
    std::vector<std::shared_ptr<Operation>> running;
    {
        std::lock_guard lock(m_core->mutex);
        pending = m_core->takeAllWaiting();
        for (const auto& entry : m_core->running)
            running.push_back(entry.operation);
    }
    // Hooks run outside the lock, on this thread. The waiting go first: a running operation's
    // hook lets its worker move on, and it must find nothing left to start.
    m_core->cancelTaken(std::move(pending));
    for (auto& operation : running)
        operation->cancel();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::vector<Core::Entry> entries;
    {
        std::lock_guard lock(m_core->mutex);
        entries.reserve(m_core->running.size() + m_core->waiting.size());
        entries.insert(entries.end(), m_core->running.begin(), m_core->running.end());
        entries.insert(entries.end(), m_core->waiting.begin(), m_core->waiting.end());
    }
    std::sort(entries.begin(), entries.end(), [](const Core::Entry& a, const Core::Entry& b) { return a.sequence < b.sequence; });
    std::vector<std::shared_ptr<Operation>> result;
    result.reserve(entries.size());
    for (auto& entry : entries)
        result.push_back(std::move(entry.operation));
    return result;
}

std::size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->running.size() + m_core->waiting.size();
}

void OperationQueue::waitUntilAllOperationsAreFinished() const
{
    std::unique_lock lock(m_core->mutex);
    m_core->allFinished.wait(lock, [this] { return m_core->idle(); });
}

} // namespace kw
