#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kw {

// The main thread's run loop. All screen work, every callback into screens and every
// notification runs here; workers hand work over with post() or runOnMainAndWait().
//
// A backend implements the small virtual core (post, timers, clock, thread identity). The
// headless backend runs its own queue with a manual or real clock; the desktop backend maps the
// same calls onto the GLib main context (g_main_context_invoke / g_timeout_add).
class RunLoop {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;
    using TimePoint = Clock::time_point;
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    virtual ~RunLoop() = default;

    // The installed platform's loop. A shared pointer: a worker waiting on it keeps it alive even
    // if the platform is replaced meanwhile.
    static std::shared_ptr<RunLoop> main();

    // Queue work for the main thread; safe from any thread. Tasks run in the order they were
    // posted from any one thread.
    virtual void post(Task task) = 0;

    // Run the work on the main thread and return once it has run. Called on the main thread it
    // runs the work at once.
    void runOnMainAndWait(const Task& task);

    virtual bool isMainThread() const = 0;

    // The loop's clock: real time for a running app, a manual clock for headless tests.
    virtual TimePoint now() const = 0;

    // One-shot timers firing on the main thread; cancelling an id that already fired or was
    // cancelled does nothing. Safe from any thread.
    virtual TimerId scheduleTimer(Duration delay, Task task) = 0;
    virtual void cancelTimer(TimerId id) = 0;

    // Run until quit() is called (the app's main loop).
    virtual void run() = 0;
    virtual void quit() = 0;
};

// Stops the process with a message naming `where` when called off the main thread. For the few
// entry points whose callers must be on the main thread and where a call from a worker would
// corrupt state quietly (a screen's data, the view tree, a feed being copied); on in every build.
void requireMainThread(const char* where);

// A one-shot timer owned by a main-thread object: start() replaces a pending firing, cancel()
// stops it, destruction cancels it. Use it from the main thread.
class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(RunLoop::Duration delay, RunLoop::Task task);
    void cancel();
    bool isActive() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace kw
