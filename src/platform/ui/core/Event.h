#pragma once

#include "platform/ui/core/Geometry.h"

#include <memory>
#include <vector>

namespace kw {

class View;
class Window;

enum class TouchPhase {
    Began,
    Moved,
    Stationary,
    Ended,
    Cancelled,
};

// One finger on the screen, from the moment it lands until it lifts. The same Touch object is
// handed out in every event of its life, so a handler may keep it to compare later.
class Touch {
public:
    TouchPhase phase() const { return m_phase; }
    // Seconds on the run loop's clock.
    double timestamp() const { return m_timestamp; }
    // 1 for a single tap, 2 for the second tap of a double tap, ...
    int tapCount() const { return m_tapCount; }
    // The view the touch landed in; it receives every phase of the touch.
    const std::shared_ptr<View>& view() const { return m_view; }
    Window* window() const { return m_window; }

    // Position in `view`'s coordinates (the window's when null).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;

    // Window coordinates.
    Point location() const { return m_location; }
    Point previousLocation() const { return m_previousLocation; }

    // The backend's side: where, when and how the finger is now.
    void setPhase(TouchPhase phase) { m_phase = phase; }
    void setTimestamp(double t) { m_timestamp = t; }
    void setTapCount(int count) { m_tapCount = count; }
    void moveTo(Point windowLocation)
    {
        m_previousLocation = m_location;
        m_location = windowLocation;
    }
    void setView(std::shared_ptr<View> view) { m_view = std::move(view); }
    void setWindow(Window* window) { m_window = window; }
    void setLocation(Point windowLocation)
    {
        m_location = windowLocation;
        m_previousLocation = windowLocation;
    }

private:
    TouchPhase m_phase = TouchPhase::Began;
    double m_timestamp = 0;
    int m_tapCount = 1;
    Point m_location;
    Point m_previousLocation;
    std::shared_ptr<View> m_view;
    Window* m_window = nullptr;
};

using TouchList = std::vector<std::shared_ptr<Touch>>;

// What the window dispatches: every finger on the screen at one moment, each in its phase.
class Event {
public:
    Event(TouchList touches, double timestamp)
        : m_touches(std::move(touches))
        , m_timestamp(timestamp)
    {
    }

    const TouchList& allTouches() const { return m_touches; }
    // The touches whose view is `view`.
    TouchList touchesForView(const View* view) const;
    double timestamp() const { return m_timestamp; }

private:
    TouchList m_touches;
    double m_timestamp;
};

} // namespace kw
