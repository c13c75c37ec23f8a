#include "platform/foundation/Operation.h"

#include <utility>

namespace kw {

void Operation::cancel()
{
    // The queue may hold the last reference to a waiting operation and drops it when withdrawing.
    auto self = weak_from_this().lock();
    std::function<void()> hook;
    std::function<void(Operation&)> withdraw;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled || m_state == State::Finished)
            return;
        m_cancelled = true;
        hook = std::exchange(m_cancelHook, nullptr);
        if (m_state == State::Waiting)
            withdraw = m_withdraw;
    }
    // The hook runs before the operation can show as finished, so whoever waits for that sees
    // the hook's effects too.
    if (hook)
        hook();
    if (withdraw)
        withdraw(*this);
}

void Operation::setCancelHook(std::function<void()> hook)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Finished)
            return;
        if (!m_cancelled) {
            m_cancelHook = std::move(hook);
            return;
        }
    }
    if (hook)
        hook();
}

bool Operation::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool Operation::isExecuting() const
{
    std::lock_guard lock(m_mutex);
    return m_state == State::Executing;
}

bool Operation::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_state == State::Finished;
}

void Operation::waitUntilFinished() const
{
    std::unique_lock lock(m_mutex);
    m_finishedCondition.wait(lock, [this] { return m_state == State::Finished; });
}

Operation::Admission Operation::admit(std::function<void(Operation&)> withdraw)
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::Unqueued)
        return Admission::Rejected;
    if (m_cancelled) {
        // Cancelled before it was ever queued: it is done without running, and its hook already ran.
        m_state = State::Finished;
        m_cancelHook = nullptr;
        m_finishedCondition.notify_all();
        return Admission::Finished;
    }
    m_state = State::Waiting;
    m_withdraw = std::move(withdraw);
    return Admission::Waiting;
}

bool Operation::beginExecuting()
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return false;
    m_state = State::Executing;
    return true;
}

void Operation::markFinished()
{
    std::lock_guard lock(m_mutex);
    m_state = State::Finished;
    // A hook left over from an operation that was never cancelled would otherwise keep whatever
    // it captured alive as long as the operation.
    m_cancelHook = nullptr;
    m_withdraw = nullptr;
    m_finishedCondition.notify_all();
}

} // namespace kw
