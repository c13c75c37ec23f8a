/*
 * Turns batches of finger changes into Touch objects and sends one Event per batch through the
 * window. apply() lays the window out, then creates or updates a touch per change: it hit tests
 * new fingers and counts taps against the last finger that lifted. Fingers already down but not in
 * the batch are added as stationary, and lifted fingers are forgotten before the event goes out.
 * m_touches and m_starts are keyed by finger and kept in step, while the last-tap time, place and
 * count carry over from one call to the next.
 */
#include "platform/ui/core/TouchInput.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/Window.h"

#include <algorithm>
#include <chrono>

namespace kw {

TouchInput::TouchInput(std::shared_ptr<Window> window)
    : m_window(std::move(window))
{
}

double TouchInput::now() const
{
    // Seconds as a double, the unit multipleTapInterval is written in.
    return std::chrono::duration<double>(RunLoop::main()->now().time_since_epoch()).count();
}

void TouchInput::apply(const std::vector<Change>& changes)
{
    if (changes.empty())
        return;
    // Layout that waits must happen before hit testing, as a user sees the laid-out screen.
    m_window->layoutIfNeeded();
    double time = now();
    TouchList touches;
    std::vector<int> lifted;
    for (const auto& change : changes) {
        std::shared_ptr<Touch> touch;
        if (change.phase == TouchPhase::Began) {
            // A second Began for a finger already down is dropped, so it cannot replace the live
            // touch.
            if (m_touches.contains(change.finger))
                continue;
            touch = std::make_shared<Touch>();
            touch->setLocation(change.location);
            touch->setWindow(m_window.get());
            touch->setView(m_window->hitTest(change.location, nullptr));
            // Example: the last tap lifted at 10.0 s at (100, 100) with count 1, and a finger
            // lands at 10.2 s at (110, 100), 10 points away; both limits hold, so the tap count is
            // 2. m_lastTapTime starts at -1, so the first press ever counts 1.
            bool again = m_lastTapTime >= 0 && time - m_lastTapTime <= multipleTapInterval
                && m_lastTapLocation.distanceTo(change.location) <= multipleTapDistance;
            touch->setTapCount(again ? m_lastTapCount + 1 : 1);
            m_touches[change.finger] = touch;
            m_starts[change.finger] = change.location;
        } else {
            auto found = m_touches.find(change.finger);
            // Moves or lifts for a finger that is not down are ignored.
            if (found == m_touches.end())
                continue;
            touch = found->second;
            touch->moveTo(change.location);
            if (change.phase == TouchPhase::Ended || change.phase == TouchPhase::Cancelled)
                lifted.push_back(change.finger);
        }
        touch->setPhase(change.phase);
        touch->setTimestamp(time);
        touches.push_back(touch);
    }
    if (touches.empty())
        return;
    for (auto& [finger, touch] : m_touches) {
        if (std::find(touches.begin(), touches.end(), touch) == touches.end()) {
            touch->setPhase(TouchPhase::Stationary);
            touches.push_back(touch);
        }
    }
    for (int finger : lifted) {
        // Only Ended feeds tap counting; a cancelled finger is just forgotten. A count of 0 makes
        // the next nearby tap count 0 + 1 = 1.
        auto& touch = m_touches[finger];
        if (touch->phase() == TouchPhase::Ended) {
            m_lastTapTime = time;
            m_lastTapLocation = touch->location();
            // A finger that wandered off is no tap; the next one starts counting again.
            bool stayed = m_starts[finger].distanceTo(touch->location()) <= multipleTapDistance;
            m_lastTapCount = stayed ? touch->tapCount() : 0;
        }
        m_touches.erase(finger);
        m_starts.erase(finger);
    }
    // Lifted fingers are erased before sending, so isFingerDown() is already false for them while
    // handlers run.
    Event event(std::move(touches), time);
    m_window->sendEvent(event);
}

void TouchInput::cancelAll()
{
    std::vector<Change> changes;
    // The changes are collected first because apply() erases lifted fingers from m_touches. With
    // no finger down the list is empty and apply() does nothing.
    for (auto& [finger, touch] : m_touches)
        changes.push_back({finger, touch->location(), TouchPhase::Cancelled});
    apply(changes);
}

} // namespace kw
