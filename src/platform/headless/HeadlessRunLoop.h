#pragma once

#include "platform/foundation/RunLoop.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

namespace kw {

// The run loop of the headless backend: a queue of posted work and a table of timers, run by
// whoever drives it. Its main thread is the thread that constructed it.
//
// Tests use the manual clock, which moves only when advance() says so: a 20-second timer fires
// the moment a test advances 20 seconds, and never by itself. Command-line runs use the real
// clock and run().
//
// What is due runs in rounds: first the work posted before the round began, then the timers due
// when it began, in deadline order (equal deadlines in the order they were scheduled). Work
// posted while a task runs waits for a later round, so a task that posts more work never sees it
// run underneath itself.
class HeadlessRunLoop : public RunLoop {
public:
    enum class ClockMode {
        Manual,
        Real,
    };

    explicit HeadlessRunLoop(ClockMode clockMode = ClockMode::Manual);
    ~HeadlessRunLoop() override;
    HeadlessRunLoop(const HeadlessRunLoop&) = delete;
    HeadlessRunLoop& operator=(const HeadlessRunLoop&) = delete;

    void post(Task task) override;
    bool isMainThread() const override;
    TimePoint now() const override;
    TimerId scheduleTimer(Duration delay, Task task) override;
    void cancelTimer(TimerId id) override;

    // Runs until quit(). A quit() that arrives before run() is not lost: run() then returns after
    // doing what is already due, so a worker that finishes early cannot leave the app hanging.
    void run() override;
    void quit() override;

    ClockMode clockMode() const { return m_clockMode; }

    // Manual clock only: moves the clock forward by delay, stopping at each timer's deadline on
    // the way to fire it and run whatever work that produced.
    void advance(Duration delay);

    // Runs posted work and timers already due until nothing is left. With a task that keeps
    // posting itself this never returns, as a real loop would never go idle.
    void runUntilIdle();

    // Runs work as it arrives, sleeping while there is none, until condition() holds (true) or
    // realTimeLimit of wall time has passed (false). The manual clock stays where it is, so only
    // timers already due fire. The condition is looked at again every few milliseconds even when
    // no work arrives, so it may watch state that other threads change directly.
    bool runUntil(const std::function<bool()>& condition, Duration realTimeLimit);

    std::size_t pendingTaskCount() const;
    std::size_t pendingTimerCount() const;

private:
    using TimerKey = std::pair<TimePoint, TimerId>;

    bool runRound();
    bool hasDueWorkLocked(TimePoint realNow) const;
    // Waits until work may be due, quit() was called (when wakeOnQuit), or until passed. Returns
    // false when until passed first.
    bool waitForWork(std::optional<TimePoint> until, bool wakeOnQuit);
    TimePoint nowLocked() const;

    const ClockMode m_clockMode;
    const std::thread::id m_mainThread;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_posted;
    std::map<TimerKey, Task> m_timers;
    std::unordered_map<TimerId, TimePoint> m_timerDeadlines;
    TimerId m_nextTimerId = 1;
    TimePoint m_manualNow;
    bool m_quitRequested = false;
};

} // namespace kw
