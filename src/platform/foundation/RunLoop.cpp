#include "platform/foundation/RunLoop.h"

#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

namespace kw {

std::shared_ptr<RunLoop> RunLoop::main()
{
    return Platform::current()->runLoop();
}

void requireMainThread(const char* where)
{
    if (RunLoop::main()->isMainThread())
        return;
    std::fprintf(stderr, "kitewing: %s must run on the main thread, and was called on another\n", where);
    std::fflush(stderr);
    std::abort();
}

void RunLoop::runOnMainAndWait(const Task& task)
{
    if (isMainThread()) {
        task();
        return;
    }

    // The caller blocks until the work ran, so the work may refer to the caller's task. A
    // packaged task carries an exception back to the caller, and if the loop is destroyed with
    // the work still queued its promise breaks, which releases the caller instead of leaving it
    // blocked forever.
    auto work = std::make_shared<std::packaged_task<void()>>([&task] { task(); });
    auto done = work->get_future();
    post([work] { (*work)(); });
    work.reset();
    try {
        done.get();
    } catch (const std::future_error&) {
        // The loop went away without running the work; there is nothing left to wait for.
    }
}

struct Timer::State {
    std::weak_ptr<RunLoop> loop;
    RunLoop::TimerId id = 0;
    // Bumped by every start() and cancel(), so a firing that was already under way when the
    // timer was restarted or cancelled recognises itself as stale.
    std::uint64_t generation = 0;
    bool active = false;
};

Timer::~Timer()
{
    cancel();
}

void Timer::start(RunLoop::Duration delay, RunLoop::Task task)
{
    cancel();
    if (!m_state)
        m_state = std::make_shared<State>();

    auto loop = RunLoop::main();
    const auto generation = ++m_state->generation;
    m_state->loop = loop;
    m_state->active = true;
    // A weak reference: the loop must not keep the owner's state alive, and a firing after the
    // Timer is gone finds nothing to call.
    m_state->id = loop->scheduleTimer(delay, [weakState = std::weak_ptr<State>(m_state), generation, task = std::move(task)] {
        auto state = weakState.lock();
        if (!state || !state->active || state->generation != generation)
            return;
        state->active = false;
        task();
    });
}

void Timer::cancel()
{
    if (!m_state || !m_state->active)
        return;
    m_state->active = false;
    ++m_state->generation;
    if (auto loop = m_state->loop.lock())
        loop->cancelTimer(m_state->id);
}

bool Timer::isActive() const
{
    // A timer whose loop is gone will never fire.
    return m_state && m_state->active && !m_state->loop.expired();
}

} // namespace kw
