#include "platform/headless/HeadlessRunLoop.h"

#include <algorithm>
#include <cassert>

namespace kw {

namespace {

// How often runUntil() looks at its condition when no work wakes it: short enough that a test
// waiting on a worker's flag finishes promptly, long enough not to spin.
constexpr RunLoop::Duration kConditionPollInterval { 5 };

} // namespace

HeadlessRunLoop::HeadlessRunLoop(ClockMode clockMode)
    : m_clockMode(clockMode)
    , m_mainThread(std::this_thread::get_id())
    , m_manualNow(Clock::now())
{
}

HeadlessRunLoop::~HeadlessRunLoop()
{
    // Dropped work is destroyed outside the lock and while the members still exist: a captured
    // object's destructor may well cancel its timer or post once more.
    for (;;) {
        std::deque<Task> posted;
        std::map<TimerKey, Task> timers;
        {
            std::lock_guard lock(m_mutex);
            if (m_posted.empty() && m_timers.empty())
                break;
            posted.swap(m_posted);
            timers.swap(m_timers);
            m_timerDeadlines.clear();
        }
    }
}

void HeadlessRunLoop::post(Task task)
{
    std::lock_guard lock(m_mutex);
    m_posted.push_back(std::move(task));
    // Notified under the lock so that a loop being torn down right after this post returns
    // cannot have its condition variable destroyed underneath the notify.
    m_wake.notify_one();
}

bool HeadlessRunLoop::isMainThread() const
{
    return std::this_thread::get_id() == m_mainThread;
}

RunLoop::TimePoint HeadlessRunLoop::now() const
{
    std::lock_guard lock(m_mutex);
    return nowLocked();
}

RunLoop::TimePoint HeadlessRunLoop::nowLocked() const
{
    return m_clockMode == ClockMode::Manual ? m_manualNow : Clock::now();
}

RunLoop::TimerId HeadlessRunLoop::scheduleTimer(Duration delay, Task task)
{
    std::lock_guard lock(m_mutex);
    const TimerId id = m_nextTimerId++;
    const TimePoint deadline = nowLocked() + std::max(delay, Duration::zero());
    m_timers.emplace(TimerKey { deadline, id }, std::move(task));
    m_timerDeadlines.emplace(id, deadline);
    m_wake.notify_one();
    return id;
}

void HeadlessRunLoop::cancelTimer(TimerId id)
{
    Task doomed;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_timerDeadlines.find(id);
        if (found == m_timerDeadlines.end())
            return;
        auto timer = m_timers.find(TimerKey { found->second, id });
        doomed = std::move(timer->second);
        m_timers.erase(timer);
        m_timerDeadlines.erase(found);
    }
}

bool HeadlessRunLoop::runRound()
{
    std::size_t postedAtStart = 0;
    TimePoint roundNow;
    TimerId lastTimerAtStart = 0;
    {
        std::lock_guard lock(m_mutex);
        postedAtStart = m_posted.size();
        roundNow = nowLocked();
        lastTimerAtStart = m_nextTimerId - 1;
    }

    bool ran = false;
    for (std::size_t i = 0; i < postedAtStart; ++i) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            // A loop nested inside one of these tasks may already have taken the rest.
            if (m_posted.empty())
                break;
            task = std::move(m_posted.front());
            m_posted.pop_front();
        }
        ran = true;
        task();
    }

    // A timer scheduled during this round, even with no delay, sorts after every timer that was
    // already due, so stopping at the first one that is too new or too late loses nothing.
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_timers.empty())
                break;
            auto first = m_timers.begin();
            const auto& [deadline, id] = first->first;
            if (deadline > roundNow || id > lastTimerAtStart)
                break;
            m_timerDeadlines.erase(id);
            task = std::move(first->second);
            m_timers.erase(first);
        }
        ran = true;
        task();
    }
    return ran;
}

bool HeadlessRunLoop::hasDueWorkLocked(TimePoint realNow) const
{
    if (!m_posted.empty())
        return true;
    if (m_timers.empty())
        return false;
    const TimePoint clockNow = m_clockMode == ClockMode::Manual ? m_manualNow : realNow;
    return m_timers.begin()->first.first <= clockNow;
}

bool HeadlessRunLoop::waitForWork(std::optional<TimePoint> until, bool wakeOnQuit)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (wakeOnQuit && m_quitRequested)
            return true;
        const TimePoint realNow = Clock::now();
        if (hasDueWorkLocked(realNow))
            return true;
        if (until && realNow >= *until)
            return false;

        // The manual clock never reaches a timer by itself, so only real deadlines wake us.
        std::optional<TimePoint> wakeAt = until;
        if (m_clockMode == ClockMode::Real && !m_timers.empty()) {
            const TimePoint next = m_timers.begin()->first.first;
            if (!wakeAt || next < *wakeAt)
                wakeAt = next;
        }
        if (wakeAt)
            m_wake.wait_until(lock, *wakeAt);
        else
            m_wake.wait(lock);
    }
}

void HeadlessRunLoop::run()
{
    assert(isMainThread());
    for (;;) {
        const bool ran = runRound();
        {
            std::lock_guard lock(m_mutex);
            if (m_quitRequested) {
                m_quitRequested = false;
                return;
            }
        }
        if (!ran)
            waitForWork(std::nullopt, true);
    }
}

void HeadlessRunLoop::quit()
{
    std::lock_guard lock(m_mutex);
    m_quitRequested = true;
    m_wake.notify_one();
}

void HeadlessRunLoop::advance(Duration delay)
{
    assert(isMainThread());
    assert(m_clockMode == ClockMode::Manual);
    TimePoint target;
    {
        std::lock_guard lock(m_mutex);
        target = m_manualNow + std::max(delay, Duration::zero());
    }
    for (;;) {
        runUntilIdle();
        std::lock_guard lock(m_mutex);
        // Stop the clock at each deadline on the way, so that what a timer schedules or posts
        // takes its turn before later timers, as it would in real time.
        if (!m_timers.empty() && m_timers.begin()->first.first <= target) {
            m_manualNow = std::max(m_manualNow, m_timers.begin()->first.first);
            continue;
        }
        // A nested advance() inside a task may have gone further than we were asked to.
        m_manualNow = std::max(m_manualNow, target);
        break;
    }
    runUntilIdle();
}

void HeadlessRunLoop::runUntilIdle()
{
    assert(isMainThread());
    while (runRound()) { }
}

bool HeadlessRunLoop::runUntil(const std::function<bool()>& condition, Duration realTimeLimit)
{
    assert(isMainThread());
    const TimePoint limitAt = Clock::now() + realTimeLimit;
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= limitAt)
            return false;
        if (runRound())
            continue;
        waitForWork(std::min(limitAt, Clock::now() + kConditionPollInterval), false);
    }
}

std::size_t HeadlessRunLoop::pendingTaskCount() const
{
    std::lock_guard lock(m_mutex);
    return m_posted.size();
}

std::size_t HeadlessRunLoop::pendingTimerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_timers.size();
}

} // namespace kw
