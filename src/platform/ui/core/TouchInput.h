#pragma once

#include "platform/ui/core/Event.h"

#include <map>
#include <memory>
#include <vector>

namespace kw {

class Window;

// Turns a backend's fingers (mouse buttons, touchscreen points, scripted input) into the
// toolkit's touches and events: finds the view each finger lands in, counts taps, keeps each
// touch's previous position, and sends every change through the window's sendEvent().
class TouchInput {
public:
    explicit TouchInput(std::shared_ptr<Window> window);

    // A second tap counts as such when it lands this soon after the last finger lifted, this near.
    static constexpr double multipleTapInterval = 0.35;
    static constexpr double multipleTapDistance = 20;

    struct Change {
        int finger = 0;
        Point location; // window coordinates
        TouchPhase phase = TouchPhase::Began;
    };
    // Several fingers changing at one moment form one event; fingers already down and not in
    // `changes` are stationary in it.
    void apply(const std::vector<Change>& changes);

    void fingerDown(int finger, Point location) { apply({{finger, location, TouchPhase::Began}}); }
    void fingerMoved(int finger, Point location) { apply({{finger, location, TouchPhase::Moved}}); }
    void fingerUp(int finger, Point location) { apply({{finger, location, TouchPhase::Ended}}); }
    // Every finger down is cancelled (the window lost the pointer).
    void cancelAll();

    bool isFingerDown(int finger) const { return m_touches.contains(finger); }
    std::size_t fingersDown() const { return m_touches.size(); }

private:
    double now() const;

    std::shared_ptr<Window> m_window;
    std::map<int, std::shared_ptr<Touch>> m_touches;
    std::map<int, Point> m_starts;
    double m_lastTapTime = -1;
    Point m_lastTapLocation;
    int m_lastTapCount = 0;
};

} // namespace kw
