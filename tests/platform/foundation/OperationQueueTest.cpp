#include "platform/foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using kw::Operation;
using kw::OperationQueue;
using kw::QueuePriority;

namespace {

// Long enough never to run out on a loaded machine; it only matters when the queue is broken,
// where it turns a hang into a failure.
constexpr auto kPatience = 10s;

// A one-way flag threads can wait on.
class Signal {
public:
    void set()
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
        m_condition.notify_all();
    }

    bool isSet() const
    {
        std::lock_guard lock(m_mutex);
        return m_set;
    }

    bool waitFor(std::chrono::milliseconds timeout = kPatience)
    {
        std::unique_lock lock(m_mutex);
        return m_condition.wait_for(lock, timeout, [this] { return m_set; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_set = false;
};

class TestOperation final : public Operation {
public:
    using Body = std::function<void(TestOperation&)>;

    explicit TestOperation(Body body = {})
        : m_body(std::move(body))
    {
    }

    void main() override
    {
        ++m_runs;
        if (m_body)
            m_body(*this);
    }

    int runs() const { return m_runs; }

private:
    Body m_body;
    std::atomic<int> m_runs { 0 };
};

// Keeps one worker of a queue busy, so whatever is added meanwhile has to wait. Released at the
// latest when it goes out of scope, so a failed assertion cannot leave the queue's destructor
// waiting on it; declare it after the queue.
class WorkerHold {
public:
    explicit WorkerHold(OperationQueue& queue)
    {
        m_operation = queue.addOperationWithBlock([started = m_started, released = m_released] {
            started->set();
            released->waitFor();
        });
    }
    ~WorkerHold() { release(); }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;

    bool waitStarted() { return m_started->waitFor(); }
    void release() { m_released->set(); }
    const std::shared_ptr<Operation>& operation() const { return m_operation; }

private:
    std::shared_ptr<Signal> m_started = std::make_shared<Signal>();
    std::shared_ptr<Signal> m_released = std::make_shared<Signal>();
    std::shared_ptr<Operation> m_operation;
};

class RunLog {
public:
    void add(int id)
    {
        std::lock_guard lock(m_mutex);
        m_ids.push_back(id);
    }

    std::vector<int> ids() const
    {
        std::lock_guard lock(m_mutex);
        return m_ids;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_ids;
};

// Tracks how many operations are inside main() at once.
class Concurrency {
public:
    void enter()
    {
        int now = ++m_current;
        int peak = m_peak.load();
        while (now > peak && !m_peak.compare_exchange_weak(peak, now)) { }
    }
    void leave() { --m_current; }
    int current() const { return m_current; }
    int peak() const { return m_peak; }

private:
    std::atomic<int> m_current { 0 };
    std::atomic<int> m_peak { 0 };
};

} // namespace

TEST(Operation, CancelRunsHookOnceAndAHookSetAfterwardsRunsAtOnce)
{
    TestOperation operation;
    int early = 0;
    int late = 0;
    operation.setCancelHook([&] { ++early; });

    operation.cancel();
    operation.cancel();
    EXPECT_TRUE(operation.isCancelled());
    EXPECT_EQ(early, 1);

    // main() may hand over its way to stop a transfer only after a cancel came in.
    operation.setCancelHook([&] { ++late; });
    EXPECT_EQ(late, 1);
    EXPECT_EQ(early, 1);
    EXPECT_FALSE(operation.isFinished()) << "no queue ever took it";
}

TEST(OperationQueue, RejectsNullAndOperationsAnyQueueAlreadyTook)
{
    OperationQueue queue(1, "first");
    OperationQueue other(1, "second");
    auto operation = std::make_shared<TestOperation>();

    EXPECT_FALSE(queue.addOperation(nullptr));
    {
        WorkerHold hold(queue);
        ASSERT_TRUE(hold.waitStarted());
        EXPECT_TRUE(queue.addOperation(operation));
        EXPECT_FALSE(queue.addOperation(operation)) << "added twice";
        EXPECT_FALSE(other.addOperation(operation)) << "added to a second queue";
        EXPECT_EQ(queue.operationCount(), 2u);
        EXPECT_EQ(other.operationCount(), 0u);
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(operation->runs(), 1);
    EXPECT_FALSE(other.addOperation(operation)) << "added again once finished";
    other.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(operation->runs(), 1);
}

TEST(OperationQueue, OperationCancelledBeforeAddingFinishesWithoutRunning)
{
    OperationQueue queue(1, "queue");
    auto operation = std::make_shared<TestOperation>();
    int hooks = 0;
    operation->setCancelHook([&] { ++hooks; });
    operation->cancel();

    EXPECT_TRUE(queue.addOperation(operation));
    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(queue.operationCount(), 0u);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(operation->runs(), 0);
    EXPECT_EQ(hooks, 1);
}

TEST(OperationQueue, CancellingAFinishedOperationChangesNothing)
{
    int hooks = 0;
    OperationQueue queue(1, "queue");
    auto operation = std::make_shared<TestOperation>();
    operation->setCancelHook([&] { ++hooks; });
    ASSERT_TRUE(queue.addOperation(operation));
    operation->waitUntilFinished();

    // A late cancelAllOperations() must not report completed work as cancelled, nor stop a
    // transfer that has already handed over its result.
    operation->cancel();
    EXPECT_FALSE(operation->isCancelled());
    EXPECT_EQ(hooks, 0);
    operation->setCancelHook([&] { ++hooks; });
    EXPECT_EQ(hooks, 0);
}

TEST(OperationQueueThreads, WidthOneRunsOneAtATimeInOrderAdded)
{
    Concurrency concurrency;
    RunLog log;
    OperationQueue queue(1, "serial");
    for (int id = 0; id < 6; ++id) {
        queue.addOperationWithBlock([&, id] {
            concurrency.enter();
            log.add(id);
            // Long enough for a wrongly started second operation to show up in the peak.
            std::this_thread::sleep_for(5ms);
            concurrency.leave();
        });
    }
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_EQ(concurrency.peak(), 1);
    EXPECT_EQ(log.ids(), (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueueThreads, RunsHighestPriorityFirstThenInOrderAdded)
{
    struct Case {
        const char* name;
        std::vector<QueuePriority> addedWith;
        std::vector<std::pair<int, QueuePriority>> changedWhileWaiting;
        std::vector<int> expectedOrder;
    };
    using enum QueuePriority;
    const Case cases[] = {
        { "one priority runs in the order added", { Normal, Normal, Normal }, {}, { 0, 1, 2 } },
        { "higher priority runs first", { Low, Normal, High }, {}, { 2, 1, 0 } },
        { "all five levels", { VeryLow, Normal, VeryHigh, Low, High }, {}, { 2, 4, 1, 3, 0 } },
        { "raising a waiting operation moves it ahead", { Normal, Normal, Normal }, { { 2, High } }, { 2, 0, 1 } },
        { "lowering a waiting operation moves it behind", { Normal, Normal, Normal }, { { 0, Low } }, { 1, 2, 0 } },
        { "a raised operation ranks by order added among its new peers", { High, Normal, High }, { { 1, High } }, { 0, 1, 2 } },
        { "raised then lowered back keeps its original place", { Normal, Normal }, { { 1, VeryHigh }, { 1, Normal } }, { 0, 1 } },
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunLog log;
        OperationQueue queue(1, "priorities");
        {
            WorkerHold hold(queue);
            ASSERT_TRUE(hold.waitStarted());
            std::vector<std::shared_ptr<TestOperation>> operations;
            for (int id = 0; id < static_cast<int>(c.addedWith.size()); ++id) {
                auto operation = std::make_shared<TestOperation>([&log, id](TestOperation&) { log.add(id); });
                operation->setQueuePriority(c.addedWith[id]);
                ASSERT_TRUE(queue.addOperation(operation));
                operations.push_back(operation);
            }
            for (auto [id, priority] : c.changedWhileWaiting)
                operations[id]->setQueuePriority(priority);
        }
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(log.ids(), c.expectedOrder);
    }
}

TEST(OperationQueueThreads, WidthTwoRunsTwoAtOnceAndNeverMore)
{
    Concurrency concurrency;
    std::atomic<bool> met { false };
    OperationQueue queue(2, "pair");
    // The first two must be inside main() together, or neither gets past the rendezvous.
    auto rendezvous = std::make_shared<std::latch>(2);
    for (int i = 0; i < 2; ++i) {
        queue.addOperationWithBlock([&, rendezvous] {
            concurrency.enter();
            rendezvous->count_down();
            auto deadline = std::chrono::steady_clock::now() + kPatience;
            while (!rendezvous->try_wait() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            if (rendezvous->try_wait())
                met = true;
            concurrency.leave();
        });
    }
    for (int i = 0; i < 6; ++i) {
        queue.addOperationWithBlock([&] {
            concurrency.enter();
            std::this_thread::sleep_for(5ms);
            concurrency.leave();
        });
    }
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_TRUE(met);
    EXPECT_EQ(concurrency.peak(), 2);
}

TEST(OperationQueueThreads, RaisingTheWidthStartsAWaitingOperationAtOnce)
{
    Signal ran;
    OperationQueue queue(1, "widening");
    WorkerHold hold(queue);
    ASSERT_TRUE(hold.waitStarted());
    queue.addOperationWithBlock([&] { ran.set(); });
    EXPECT_FALSE(ran.waitFor(20ms)) << "a second operation ran on a queue of width one";

    queue.setMaxConcurrentOperationCount(2);
    EXPECT_EQ(queue.maxConcurrentOperationCount(), 2);
    EXPECT_TRUE(ran.waitFor()) << "still waiting although the queue was widened";
    EXPECT_FALSE(hold.operation()->isFinished());
}

TEST(OperationQueueThreads, CancellingARunningOperationRunsItsHookOnceAndTheQueueGoesOn)
{
    Signal started;
    Signal transferStopped;
    std::atomic<bool> sawCancel { false };
    std::atomic<int> hookCalls { 0 };
    std::mutex hookThreadMutex;
    std::thread::id hookThread;
    Signal nextRan;

    OperationQueue queue(1, "downloads");
    auto download = std::make_shared<TestOperation>([&](TestOperation& self) {
        started.set();
        transferStopped.waitFor();
        sawCancel = self.isCancelled();
    });
    download->setCancelHook([&] {
        ++hookCalls;
        {
            std::lock_guard lock(hookThreadMutex);
            hookThread = std::this_thread::get_id();
        }
        transferStopped.set();
    });
    ASSERT_TRUE(queue.addOperation(download));
    auto next = queue.addOperationWithBlock([&] { nextRan.set(); });
    ASSERT_TRUE(started.waitFor());
    EXPECT_TRUE(download->isExecuting());

    // Several threads cancel at once, as screens leaving together would.
    std::latch go(3);
    std::vector<std::thread::id> cancellers;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            go.arrive_and_wait();
            download->cancel();
        });
        cancellers.push_back(threads.back().get_id());
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_TRUE(nextRan.waitFor());
    download->waitUntilFinished();
    EXPECT_EQ(hookCalls, 1);
    EXPECT_NE(std::find(cancellers.begin(), cancellers.end(), hookThread), cancellers.end()) << "hook ran off the cancelling thread";
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(download->isCancelled());
    EXPECT_FALSE(download->isExecuting());
    EXPECT_EQ(download->runs(), 1);
    EXPECT_FALSE(next->isCancelled());
}

TEST(OperationQueueThreads, CancelledWaitingOperationLeavesAtOnceFinishedWithoutRunning)
{
    int hooks = 0;
    OperationQueue queue(1, "downloads");
    WorkerHold hold(queue);
    ASSERT_TRUE(hold.waitStarted());
    auto waiting = std::make_shared<TestOperation>();
    waiting->setCancelHook([&] { ++hooks; });
    auto behind = std::make_shared<TestOperation>();
    ASSERT_TRUE(queue.addOperation(waiting));
    ASSERT_TRUE(queue.addOperation(behind));
    EXPECT_EQ(queue.operations(), (std::vector<std::shared_ptr<Operation>> { hold.operation(), waiting, behind }));

    waiting->cancel();

    // All of this while the worker is still busy: the cancel itself took it out.
    EXPECT_TRUE(waiting->isCancelled());
    EXPECT_TRUE(waiting->isFinished());
    EXPECT_FALSE(waiting->isExecuting());
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(queue.operations(), (std::vector<std::shared_ptr<Operation>> { hold.operation(), behind }));
    EXPECT_EQ(queue.operationCount(), 2u);

    hold.release();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(waiting->runs(), 0);
    EXPECT_EQ(behind->runs(), 1);
}

TEST(OperationQueueThreads, CancelAllStopsTheRunningOneDropsTheWaitingAndLeavesTheQueueUsable)
{
    Signal started;
    Signal stop;
    OperationQueue queue(1, "downloads");
    auto running = std::make_shared<TestOperation>([&](TestOperation&) {
        started.set();
        stop.waitFor();
    });
    running->setCancelHook([&] { stop.set(); });
    ASSERT_TRUE(queue.addOperation(running));
    std::vector<std::shared_ptr<TestOperation>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(std::make_shared<TestOperation>());
        ASSERT_TRUE(queue.addOperation(waiting.back()));
    }
    ASSERT_TRUE(started.waitFor());

    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_TRUE(running->isCancelled());
    EXPECT_TRUE(running->isFinished());
    for (const auto& operation : waiting) {
        EXPECT_TRUE(operation->isCancelled());
        EXPECT_TRUE(operation->isFinished());
        EXPECT_EQ(operation->runs(), 0);
    }
    EXPECT_EQ(queue.operationCount(), 0u);

    Signal later;
    auto afterwards = queue.addOperationWithBlock([&] { later.set(); });
    ASSERT_NE(afterwards, nullptr);
    EXPECT_TRUE(later.waitFor());
    EXPECT_FALSE(afterwards->isCancelled());
}

TEST(OperationQueueThreads, LetsGoOfEveryOperationOutsideItsLockBeforeReportingAllFinished)
{
    std::atomic<int> released { 0 };
    OperationQueue queue(1, "release");
    // What an operation holds may be the last reference to a screen, whose teardown looks through
    // the queue for its own downloads: letting go of it must not happen under the queue's lock.
    auto heldByOperation = [&] {
        return std::shared_ptr<int>(new int(0), [&](int* value) {
            delete value;
            for (const auto& operation : queue.operations())
                EXPECT_FALSE(operation->isFinished());
            ++released;
        });
    };
    std::vector<std::weak_ptr<Operation>> handedOver;
    {
        WorkerHold hold(queue);
        ASSERT_TRUE(hold.waitStarted());
        handedOver.push_back(hold.operation());
        for (int i = 0; i < 3; ++i) {
            auto operation = std::make_shared<TestOperation>([held = heldByOperation()](TestOperation&) { });
            ASSERT_TRUE(queue.addOperation(operation));
            handedOver.push_back(operation);
        }
        // One leaves the queue cancelled instead of running.
        handedOver.back().lock()->cancel();
    }
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_EQ(released, 3);
    for (const auto& operation : handedOver)
        EXPECT_TRUE(operation.expired());
}

TEST(OperationQueueThreads, DestroyingWithWorkPendingCancelsTheWaitingAndWaitsForTheRunning)
{
    Signal started;
    std::atomic<bool> returned { false };
    std::atomic<int> waitingRuns { 0 };
    std::atomic<int> hooks { 0 };
    std::vector<std::shared_ptr<Operation>> waiting;
    std::shared_ptr<Operation> running;
    {
        OperationQueue queue(1, "doomed");
        running = queue.addOperationWithBlock([&] {
            started.set();
            std::this_thread::sleep_for(20ms);
            returned = true;
        });
        ASSERT_TRUE(started.waitFor());
        for (int i = 0; i < 5; ++i) {
            waiting.push_back(queue.addOperationWithBlock([&] { ++waitingRuns; }));
            waiting.back()->setCancelHook([&] { ++hooks; });
        }
    }

    EXPECT_TRUE(returned) << "the destructor returned before the running operation";
    EXPECT_TRUE(running->isFinished());
    EXPECT_FALSE(running->isCancelled());
    EXPECT_EQ(waitingRuns, 0);
    EXPECT_EQ(hooks, 5);
    for (const auto& operation : waiting) {
        EXPECT_TRUE(operation->isCancelled());
        EXPECT_TRUE(operation->isFinished());
    }
}

TEST(OperationQueueThreads, DestroyingWhileAnotherThreadCancelsLeavesEveryOperationFinished)
{
    for (int round = 0; round < 20; ++round) {
        std::vector<std::shared_ptr<TestOperation>> operations;
        for (int i = 0; i < 20; ++i)
            operations.push_back(std::make_shared<TestOperation>());
        std::latch go(2);
        std::thread canceller;
        {
            OperationQueue queue(1, "doomed");
            for (const auto& operation : operations)
                queue.addOperation(operation);
            canceller = std::thread([&] {
                go.arrive_and_wait();
                for (auto it = operations.rbegin(); it != operations.rend(); ++it)
                    (*it)->cancel();
            });
            go.arrive_and_wait();
        }
        canceller.join();
        for (const auto& operation : operations) {
            EXPECT_TRUE(operation->isFinished());
            EXPECT_LE(operation->runs(), 1);
        }
    }
}

TEST(OperationQueueThreads, ManyThreadsAddingCancellingAndReprioritisingLoseNothing)
{
    constexpr int producers = 4;
    constexpr int perProducer = 50;
    std::vector<std::shared_ptr<TestOperation>> operations;
    for (int i = 0; i < producers * perProducer; ++i)
        operations.push_back(std::make_shared<TestOperation>([](TestOperation&) { std::this_thread::yield(); }));

    OperationQueue queue(2, "feeds");
    std::atomic<bool> producing { true };
    std::thread observer([&] {
        int turn = 0;
        while (producing) {
            for (const auto& operation : queue.operations())
                operation->setQueuePriority(turn % 2 ? QueuePriority::High : QueuePriority::Low);
            (void)queue.operationCount();
            if (++turn % 7 == 0)
                queue.setMaxConcurrentOperationCount(turn % 3 + 1);
        }
    });
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = p * perProducer; i < (p + 1) * perProducer; ++i) {
                queue.addOperation(operations[i]);
                if (i % 3 == 0)
                    operations[i]->cancel();
                // Another producer's operation too, whatever state it has reached.
                if (i % 5 == 0)
                    operations[(i + perProducer) % operations.size()]->cancel();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    producing = false;
    observer.join();
    queue.setMaxConcurrentOperationCount(2);
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_EQ(queue.operationCount(), 0u);
    for (const auto& operation : operations) {
        EXPECT_TRUE(operation->isFinished());
        EXPECT_LE(operation->runs(), 1);
        if (!operation->isCancelled()) {
            EXPECT_EQ(operation->runs(), 1);
        }
    }
}
