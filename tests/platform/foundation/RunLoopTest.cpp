/*
 * Tests for the run loop's posted tasks, timers, the Timer handle, postWhileAlive,
 * runOnMainAndWait and the checks that stop the process. The fixture installs a manual-clock
 * HeadlessRunLoop as the main loop, so time moves only when advance() is called. The threaded
 * tests post from workers while the test thread drives the loop with runUntil and a wall-time
 * limit. Tests that build their own real-clock loop and call run() guard it with a Watchdog, so a
 * lost quit() fails the test instead of hanging it.
 */
#include "feed/model/Feed.h"
#include "feed/store/FeedArchiver.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/Event.h"
#include "platform/ui/core/Window.h"
#include "support/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kw {
namespace {

using namespace std::chrono_literals;
using Ms = RunLoop::Duration;

// Installs a manual-clock loop as the main loop for the duration of a test, as the headless app
// tests do.
class RunLoopTest : public ::testing::Test {
protected:

    // Milliseconds on the loop's clock since the test began.
    long long elapsedMs() const { return std::chrono::duration_cast<Ms>(m_loop->now() - m_start).count(); }
    // Tags a label with the loop time at which it ran, for example "t10@10" for a task run 10 ms
    // after the start, so one expected log checks both order and timing.
    std::string stamped(const std::string& label) const { return label + "@" + std::to_string(elapsedMs()); }

    // Members start in declaration order, so m_platform is built before m_loop and m_start read
    // from it; moving it below them would read a loop that does not exist yet.
    test::MainLoop m_platform;
    HeadlessRunLoop* m_loop = &m_platform.loop();
    RunLoop::TimePoint m_start = m_loop->now();
};

// Both suites use the same fixture; only the suite name differs.
class TimerTest : public RunLoopTest { };
class RunLoopThreads : public RunLoopTest { };

// Quits a loop whose run() the code under test failed to end, so that a broken loop fails the
// test instead of hanging it.
class Watchdog {
public:
    // The thread starts inside the member initialiser, which is safe only because m_thread is
    // declared after the mutex, the condition variable and both flags. It waits up to limit for
    // dismissal, and quits the loop only if that time runs out.
    Watchdog(RunLoop& loop, Ms limit)
        : m_thread([this, &loop, limit] {
            std::unique_lock lock(m_mutex);
            // With a predicate, wait_for rechecks m_dismissed after spurious wakeups and returns
            // false only when the limit passed with it still false.
            if (!m_dismissedChanged.wait_for(lock, limit, [this] { return m_dismissed; })) {
                m_fired = true;
                loop.quit();
            }
        })
    {
    }
    // Joins the thread before the members it uses are destroyed; destroying a std::thread that is
    // still joinable would call std::terminate.
    ~Watchdog() { dismiss(); }

    // Whether the watchdog had to step in; stops it first.
    bool fired()
    {
        // Dismissing first joins the thread, so m_fired can no longer change when it is read.
        dismiss();
        return m_fired;
    }

private:
    // The flag is set under the lock before notifying, so a thread about to wait cannot miss it.
    // The joinable() check lets fired() and the destructor both call this.
    void dismiss()
    {
        {
            std::lock_guard lock(m_mutex);
            m_dismissed = true;
        }
        m_dismissedChanged.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    std::mutex m_mutex;
    std::condition_variable m_dismissedChanged;
    bool m_dismissed = false;
    // Written on the watchdog thread and read on the test thread.
    std::atomic<bool> m_fired = false;
    std::thread m_thread;
};

// Each task runs in its own turn: the task posted by "a" goes to the back of the queue, behind
// "b", which was already there.
TEST_F(RunLoopTest, PostedWorkRunsLaterInPostingOrderNeverInsideThePoster)
{
    std::vector<std::string> log;
    m_loop->post([&] {
        log.push_back("a");
        m_loop->post([&] { log.push_back("posted by a"); });
        log.push_back("a done");
    });
    m_loop->post([&] { log.push_back("b"); });
    EXPECT_TRUE(log.empty());

    // Keeps running until the queue is empty, so it also runs the task posted by "a" while it ran.
    m_loop->runUntilIdle();

    EXPECT_EQ(log, (std::vector<std::string> { "a", "a done", "b", "posted by a" }));
    EXPECT_EQ(m_loop->pendingTaskCount(), 0u);
}

// Work posted for an object runs only if the object is still there when its turn comes, and the
// queued work does not keep it alive meanwhile.
TEST_F(RunLoopTest, WorkPostedWhileAliveRunsOnlyForAnObjectStillThere)
{
    // The screen logs through a pointer, so its log outlives the screen in the cases that destroy
    // it.
    struct Screen {
        std::vector<std::string>* log;
        std::string name;
    };
    struct Case {
        const char* name;
        // What happens to the screen before the post, and between the post and the loop's turn.
        std::function<void(std::shared_ptr<Screen>&)> before;
        // Runs after postWhileAlive has queued its work and before the loop takes its turn.
        std::function<void(std::shared_ptr<Screen>&)> after;
        std::vector<std::string> expected;
    };
    const auto nothing = [](std::shared_ptr<Screen>&) { };
    // In the third case, before() queues a reset ahead of the postWhileAlive work, so the screen
    // is still alive when posting but gone by the time its work comes up.
    const std::vector<Case> cases {
        { "kept", nothing, nothing, { "ran for entry" } },
        { "let go before the turn", nothing, [](auto& screen) { screen.reset(); }, {} },
        { "let go by work queued ahead of it", [this](auto& screen) { m_loop->post([&screen] { screen.reset(); }); }, nothing, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        auto screen = std::make_shared<Screen>(Screen { &log, "entry" });
        // postWhileAlive gets only this weak reference, so the queued work cannot be what keeps
        // the screen alive.
        std::weak_ptr<Screen> watch = screen;
        c.before(screen);
        postWhileAlive(watch, [](Screen& s) { s.log->push_back("ran for " + s.name); });
        c.after(screen);
        // Holds in every case: after a reset no other strong reference remains, so the weak
        // pointer expires at once; in the third case the reset has not run yet, so both sides are
        // false.
        EXPECT_EQ(watch.expired(), screen == nullptr);

        m_loop->runUntilIdle();

        EXPECT_EQ(log, c.expected);
    }
}

// "e", due at 0 ms, still fires within advance() at time 0. "b" and "d" share 10 ms and fire in
// the order they were scheduled.
TEST_F(RunLoopTest, TimersFireInDeadlineOrderWithTiesInSchedulingOrder)
{
    std::vector<std::string> fired;
    const std::vector<std::pair<std::string, Ms>> timers {
        { "a", 30ms }, { "b", 10ms }, { "c", 20ms }, { "d", 10ms }, { "e", 0ms },
    };
    for (const auto& [label, delay] : timers)
        m_loop->scheduleTimer(delay, [&, label = label] { fired.push_back(stamped(label)); });

    // Timers fire at their own deadlines during the advance, as the stamps show, and the clock
    // ends at 100 ms.
    m_loop->advance(100ms);

    EXPECT_EQ(fired, (std::vector<std::string> { "e@0", "b@10", "d@10", "c@20", "a@30" }));
    EXPECT_EQ(elapsedMs(), 100);
}

// The task posted at 10 ms runs before the clock moves on. The timer scheduled inside t10 counts
// its 5 ms from t10's firing time, so it fires at 15 ms.
TEST_F(RunLoopTest, WorkATimerCausesTakesItsTurnBeforeLaterTimers)
{
    std::vector<std::string> log;
    m_loop->scheduleTimer(10ms, [&] {
        log.push_back(stamped("t10"));
        m_loop->post([&] { log.push_back(stamped("posted by t10")); });
        m_loop->scheduleTimer(5ms, [&] { log.push_back(stamped("t15")); });
    });
    m_loop->scheduleTimer(20ms, [&] { log.push_back(stamped("t20")); });

    m_loop->advance(30ms);

    EXPECT_EQ(log, (std::vector<std::string> { "t10@10", "posted by t10@10", "t15@15", "t20@20" }));
}

// Cancelling an id twice, and cancelling a timer that has already fired, must both do nothing.
TEST_F(RunLoopTest, TimerCancelledByAnotherDueAtTheSameTimeNeverFires)
{
    std::vector<std::string> log;
    // The first timer captures this by reference, so it reads the id assigned once the second
    // timer is scheduled.
    RunLoop::TimerId second = 0;
    const auto first = m_loop->scheduleTimer(10ms, [&] {
        log.push_back("first");
        m_loop->cancelTimer(second);
        m_loop->cancelTimer(second);
    });
    second = m_loop->scheduleTimer(10ms, [&] { log.push_back("second"); });

    m_loop->advance(10ms);
    m_loop->cancelTimer(first);
    m_loop->advance(10ms);

    EXPECT_EQ(log, std::vector<std::string> { "first" });
    EXPECT_EQ(m_loop->pendingTimerCount(), 0u);
}

// runUntil checks its condition between rounds, so it stops at 2 links even though more work is
// still queued.
TEST_F(RunLoopTest, RunUntilStopsOnceTheConditionHolds)
{
    // A chain in which every link posts the next, so each round runs exactly one link.
    int links = 0;
    std::function<void()> link = [&] {
        if (++links < 5)
            m_loop->post(link);
    };
    m_loop->post(link);

    EXPECT_TRUE(m_loop->runUntil([&] { return links >= 2; }, 5s));
    EXPECT_EQ(links, 2);
    m_loop->runUntilIdle();
    EXPECT_EQ(links, 5);
}

// The limit is measured in wall time, which the manual clock does not affect; the upper bound
// catches a wait that never gives up.
TEST_F(RunLoopTest, RunUntilGivesUpAtItsLimit)
{
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_loop->runUntil([] { return false; }, 100ms));
    const auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_GE(waited, 100ms);
    EXPECT_LT(waited, 5s);
}

// On the main thread the work runs inline, ahead of the task that was queued earlier; the queued
// task runs only on the next runUntilIdle.
TEST_F(RunLoopTest, RunOnMainAndWaitOnTheMainThreadRunsAtOnceAheadOfQueuedWork)
{
    std::vector<std::string> log;
    m_loop->post([&] { log.push_back("queued"); });
    RunLoop::main()->runOnMainAndWait([&] { log.push_back("now"); });
    EXPECT_EQ(log, std::vector<std::string> { "now" });

    m_loop->runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string> { "now", "queued" }));
}

// isMainThread is true only on the thread that owns the loop, so the same call from a worker
// returns false.
TEST(RunLoopMain, IsThePlatformsAndAsksForOneToBeInstalled)
{
    EXPECT_EQ(RunLoop::main(), Platform::current()->runLoop());
    EXPECT_TRUE(RunLoop::main()->isMainThread());
    bool mainOnWorker = true;
    std::thread([&] { mainOnWorker = RunLoop::main()->isMainThread(); }).join();
    EXPECT_FALSE(mainOnWorker);

    // The threadsafe style runs the death statement in a freshly started child process, so
    // removing the platform there leaves this process untouched.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Platform::install(nullptr);
            RunLoop::main();
        },
        "no platform installed");
}

// The checks that stay on in optimised builds: a failed result read as a value, and main-thread
// entry points called from a worker, stop the process with a message instead of reading memory
// that holds no value or racing the main thread.
TEST(RunLoopMain, FaultsThatWouldCorruptStateStopTheProcessWithAMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Result<std::string> failed = Result<std::string>::failure("the disk is full");
    // The parentheses are escaped because EXPECT_DEATH matches its message as a regular
    // expression.
    EXPECT_DEATH((void)failed.value(), "the value of a failed result was read \\(the failure: the disk is full\\)");
    // operator-> on a failed result stops the process as value() does; unary * in the next case
    // does the same.
    EXPECT_DEATH((void)failed->size(), "the disk is full");
    EXPECT_DEATH(
        {
            Result<int> none = Result<int>::failure("no number");
            int n = *none;
            (void)n;
        },
        "no number");

    // The entry points that ask for the main thread, called from a worker.
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    // Each case names the message the call must die with when it runs off the main thread.
    auto feed = Feed::create();
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    for (const Case& c : { Case { "Copying a feed for its archive must run on the main thread",
                                  [&] { FeedArchiver::archiveWithFeed(feed, "News"); } },
                           Case { "The window's event delivery must run on the main thread", [&] { window->sendEvent(Event({}, 0)); } },
                           Case { "The window's layout must run on the main thread", [&] { window->prepareForDisplay(); } } }) {
        SCOPED_TRACE(c.message);
        // Each call runs on a fresh thread, which is never the main thread; the child process dies
        // inside that thread, so its join never returns there.
        EXPECT_DEATH(std::thread(c.call).join(), c.message);
    }
    // On the main thread they go through.
    requireMainThread("Anything");
    // The same layout call that died from a worker goes through here.
    window->prepareForDisplay();
}

// The steady-clock bound shows the 20-second timer needed no real 20 seconds, since only advance()
// moves the manual clock.
TEST_F(TimerTest, TwentySecondTimerFiresWhenTheClockIsAdvancedTwentySeconds)
{
    const auto began = std::chrono::steady_clock::now();
    Timer timer;
    bool fired = false;
    timer.start(20s, [&] { fired = true; });

    // Wall time passing does not move the manual clock.
    m_loop->runUntilIdle();
    // The 20 ms limit passes in wall time while the manual clock stays put, so the timer does not
    // fire and runUntil returns false.
    EXPECT_FALSE(m_loop->runUntil([&] { return fired; }, 20ms));

    // 19999 ms is one short of the deadline; the next 1 ms reaches 20 s exactly, and a timer due
    // at that moment fires.
    m_loop->advance(19999ms);
    EXPECT_FALSE(fired);
    EXPECT_TRUE(timer.isActive());

    m_loop->advance(1ms);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(timer.isActive());
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
}

TEST_F(TimerTest, OnlyTheLastStartOfALiveTimerFires)
{
    struct Case {
        const char* name;
        // act takes the optional so that the "destroyed" case can end the Timer; fire turns a
        // label into a task that logs it.
        std::function<void(std::optional<Timer>&, const std::function<RunLoop::Task(std::string)>& fire)> act;
        std::vector<std::string> expectedFired;
    };
    const std::vector<Case> cases {
        { "restarted sooner",
            [](auto& timer, const auto& fire) {
                timer->start(10s, fire("first"));
                timer->start(5s, fire("second"));
            },
            { "second" } },
        { "restarted later",
            [](auto& timer, const auto& fire) {
                timer->start(5s, fire("first"));
                timer->start(10s, fire("second"));
            },
            { "second" } },
        { "cancelled",
            [](auto& timer, const auto& fire) {
                timer->start(5s, fire("first"));
                timer->cancel();
            },
            {} },
        { "cancelled then started again",
            [](auto& timer, const auto& fire) {
                timer->start(5s, fire("first"));
                timer->cancel();
                timer->start(5s, fire("second"));
            },
            { "second" } },
        { "destroyed",
            [](auto& timer, const auto& fire) {
                timer->start(5s, fire("first"));
                timer.reset();
            },
            {} },
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> fired;
        std::optional<Timer> timer;
        timer.emplace();
        // The task captures the log by reference and the label by value, so each firing records
        // which start it came from.
        c.act(timer, [&](std::string label) { return [&fired, label] { fired.push_back(label); }; });

        // Replaced and cancelled firings leave the loop too, rather than lingering with whatever
        // they captured until their deadline.
        EXPECT_EQ(m_loop->pendingTimerCount(), c.expectedFired.size());
        // The timer is active exactly when one firing is still pending; in the "destroyed" case
        // the optional is empty and && never touches the timer.
        EXPECT_EQ(timer && timer->isActive(), !c.expectedFired.empty());

        // 20 s passes both the 5 s and the 10 s deadlines, so any firing that replacing or
        // cancelling failed to remove would show up.
        m_loop->advance(20s);
        EXPECT_EQ(fired, c.expectedFired);
        EXPECT_FALSE(timer && timer->isActive());
    }
}

// Restarting from inside the timer's own task must take effect: the ticks come at 1 s, 2 s and 3
// s, and the third does not restart, so the timer ends inactive.
TEST_F(TimerTest, TaskMayRestartItsOwnTimer)
{
    Timer timer;
    int ticks = 0;
    std::function<void()> tick = [&] {
        if (++ticks < 3)
            timer.start(1s, tick);
    };
    timer.start(1s, tick);

    m_loop->advance(10s);

    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.isActive());
}

// 8 threads each post 2000 tasks, 16000 in all. Tasks from different threads may interleave, but
// each thread's tasks must run in the order it posted them.
TEST_F(RunLoopThreads, PostsFromManyThreadsAllRunInEachThreadsOrder)
{
    constexpr int kThreads = 8;
    constexpr int kPostsPerThread = 2000;
    // Touched only by tasks, which all run on this thread.
    std::vector<std::vector<int>> seen(kThreads);
    int total = 0;

    // Every worker blocks in arrive_and_wait until all 8 have arrived, so they all post at the
    // same time.
    std::latch start(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kPostsPerThread; ++i) {
                m_loop->post([&, t, i] {
                    seen[t].push_back(i);
                    ++total;
                });
            }
        });
    }

    // The test thread runs the tasks while the workers are still posting, and stops once all 16000
    // have run.
    EXPECT_TRUE(m_loop->runUntil([&] { return total == kThreads * kPostsPerThread; }, 60s));
    for (auto& worker : workers)
        worker.join();
    m_loop->runUntilIdle();

    std::vector<int> inOrder(kPostsPerThread);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    // Each thread must have seen exactly 0 to 1999, in order.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(seen[t], inOrder) << "posts from thread " << t;
}

TEST_F(RunLoopThreads, RunOnMainAndWaitReturnsOnlyAfterTheWorkRanOnTheMainThread)
{
    constexpr int kWorkers = 4;
    const auto mainThread = std::this_thread::get_id();
    // Each slot is written by the main thread and read by its worker after the wait; a wait that
    // returned early shows up here and as a data race under ThreadSanitizer.
    std::vector<int> results(kWorkers, 0);
    std::vector<std::thread::id> ranOn(kWorkers);
    std::atomic<int> finished = 0;

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            // Called from a worker, so the task runs on the main loop while this worker blocks
            // until it has finished.
            RunLoop::main()->runOnMainAndWait([&, w] {
                // The sleep makes a wait that returned early likely to read a slot before it is
                // written.
                std::this_thread::sleep_for(5ms);
                ranOn[w] = std::this_thread::get_id();
                results[w] = w + 1;
            });
            EXPECT_EQ(results[w], w + 1);
            EXPECT_EQ(ranOn[w], mainThread);
            ++finished;
        });
    }

    // The workers' tasks run only while this thread drives the loop, so runUntil is what releases
    // them.
    EXPECT_TRUE(m_loop->runUntil([&] { return finished == kWorkers; }, 60s));
    for (auto& worker : workers)
        worker.join();
}

TEST_F(RunLoopThreads, RunOnMainAndWaitHandsAnExceptionBackToTheWaiter)
{
    std::atomic<bool> done = false;
    std::thread worker([&] {
        // The exception thrown on the main thread comes back out of the worker's call; the test
        // thread's runUntil carries on and returns true.
        EXPECT_THROW(m_loop->runOnMainAndWait([] { throw std::runtime_error("refused"); }), std::runtime_error);
        done = true;
    });
    EXPECT_TRUE(m_loop->runUntil([&] { return done.load(); }, 60s));
    worker.join();
}

TEST_F(RunLoopThreads, RunOnMainAndWaitIsReleasedWhenTheLoopIsDestroyedFirst)
{
    auto loop = std::make_unique<HeadlessRunLoop>();
    RunLoop* target = loop.get();
    std::atomic<bool> ran = false;
    std::thread worker([target, &ran] { target->runOnMainAndWait([&] { ran = true; }); });

    // Waits until the worker's request is queued, so the loop is destroyed while the worker is
    // blocked rather than before it posts.
    while (loop->pendingTaskCount() == 0)
        std::this_thread::sleep_for(1ms);
    // Destroying the loop with the request still queued wakes the worker without running the task,
    // which is why ran stays false.
    loop.reset();

    worker.join();
    EXPECT_FALSE(ran);
}

TEST_F(RunLoopThreads, RunSleepsUntilTheNextRealTimer)
{
    // A real-clock loop whose run() must sleep until the 30 ms timer is due; the timer's quit() is
    // the only normal way out.
    HeadlessRunLoop loop(HeadlessRunLoop::ClockMode::Real);
    const auto began = loop.now();
    bool fired = false;
    loop.scheduleTimer(30ms, [&] {
        fired = true;
        loop.quit();
    });

    Watchdog watchdog(loop, 10s);
    loop.run();

    EXPECT_FALSE(watchdog.fired());
    EXPECT_TRUE(fired);
    // On the real clock, now() must have moved at least the timer's 30 ms.
    EXPECT_GE(loop.now() - began, 30ms);
}

TEST_F(RunLoopThreads, QuitEndsRunWhetherItArrivesBeforeOrDuringRun)
{
    HeadlessRunLoop loop(HeadlessRunLoop::ClockMode::Real);
    bool ran = false;
    loop.post([&] { ran = true; });
    // A quit() that arrives before run() must not be lost: run() still handles the posted task and
    // then returns.
    loop.quit();
    {
        Watchdog watchdog(loop, 10s);
        loop.run();
        EXPECT_FALSE(watchdog.fired()) << "a quit() before run() was lost";
        EXPECT_TRUE(ran);
    }

    // A fresh watchdog, because the first was dismissed when its scope ended.
    Watchdog watchdog(loop, 10s);
    std::thread worker([&] {
        // The delay lets run() start and go idle before quit() comes from another thread, so
        // quit() must also wake a sleeping run().
        std::this_thread::sleep_for(20ms);
        loop.quit();
    });
    loop.run();
    worker.join();
    EXPECT_FALSE(watchdog.fired()) << "a quit() from another thread did not wake run()";
}

} // namespace
} // namespace kw
