#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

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

// Callbacks and lifetimes, the one rule: a callback that can run after its object is gone (work
// posted to the loop, a timer's task, a handler handed to an object that may outlive this one, a
// GLib signal) never captures a bare `this`. It holds its object weakly, through whileAlive() or
// postWhileAlive() below, or it is owned by something the object owns and destroys with itself (a
// Timer member, a NotificationCenter::Subscription member, a subview's handler), which is what
// makes `this` safe there.

// `callback` wrapped so that it runs, handed the object, only while `object` still exists; once
// the object is gone the call does nothing. Arguments the call comes with follow the object.
template<typename T, typename Callback>
auto whileAlive(std::weak_ptr<T> object, Callback callback)
{
    return [object = std::move(object), callback = std::move(callback)](auto&&... arguments) mutable {
        if (auto strong = object.lock())
            callback(*strong, std::forward<decltype(arguments)>(arguments)...);
    };
}

// Queues `work` on the main loop for `object`: it runs, handed the object, only if the object is
// still there when its turn comes.
template<typename T, typename Work>
void postWhileAlive(std::weak_ptr<T> object, Work work)
{
    RunLoop::main()->post(whileAlive(std::move(object), std::move(work)));
}

} // namespace kw
