#include "screens/common/SnoopWindow.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/core/Event.h"

#include <cmath>

namespace kw {

namespace {

constexpr double zoomThreshold = 20;
constexpr double swipeMinimumWidth = 40;
constexpr double swipeMaximumHeight = 40;
constexpr double swipeMaximumDuration = 0.7;
constexpr double tapMaximumMovement = 10;
constexpr RunLoop::Duration autoHideDelay {500};
constexpr Point unset {-1, -1};

double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool isUnset(Point p)
{
    return p.x == unset.x && p.y == unset.y;
}

} // namespace

SnoopWindow::SnoopWindow(const Rect& frame)
    : Window(frame)
{
}

SnoopWindow::~SnoopWindow() = default;

void SnoopWindow::sendEvent(const Event& event)
{
    if (auto watched = m_webView.lock())
        watchTouches(event, *watched);
    Window::sendEvent(event);
}

void SnoopWindow::observeEvent(const Event& event)
{
    if (auto watched = m_webView.lock())
        watchTouches(event, *watched);
}

void SnoopWindow::watchTouches(const Event& event, const View& watched)
{
    const auto& touches = event.allTouches();
    // The touch that changed in this event, among those on the page; fingers resting there while
    // another one lands or lifts say nothing.
    const Touch* touch = nullptr;
    for (auto& candidate : touches) {
        auto& view = candidate->view();
        if (!view || (view.get() != &watched && !view->isDescendantOf(watched)))
            continue;
        if (candidate->phase() != TouchPhase::Stationary) {
            touch = candidate.get();
            break;
        }
    }
    if (!touch)
        return;

    auto& centre = NotificationCenter::defaultCenter();
    switch (touch->phase()) {
    case TouchPhase::Began:
        m_startTime = touch->timestamp();
        if (touches.size() >= 2) {
            // A pinch is measured between the event's first two fingers, from where they were
            // when the second one landed.
            m_start1 = touches[0]->location();
            m_start2 = touches[1]->location();
            m_previous1 = m_start1;
            m_previous2 = m_start2;
        } else {
            m_start1 = touch->location();
            m_start2 = unset;
        }
        break;
    case TouchPhase::Moved: {
        // Without both fingers' starting places there is nothing to measure the change from.
        if (touches.size() < 2 || isUnset(m_previous1) || isUnset(m_previous2))
            break;
        double now = distance(touches[0]->location(), touches[1]->location());
        double before = distance(m_previous1, m_previous2);
        double change = now - before;
        if (std::abs(change) > zoomThreshold)
            centre.post(change > 0 ? zoomInNotification : zoomOutNotification, nullptr, change);
        break;
    }
    case TouchPhase::Ended: {
        Point start = m_start1;
        Point end = touch->location();
        bool tapped = false;
        // A finger lifting from a pinch is neither a swipe nor a tap (the distance between the two
        // fingers would read as a swipe), and the last finger of a gesture to lift finds no start.
        if (!isUnset(start) && isUnset(m_start2)) {
            double dx = std::abs(start.x - end.x);
            double dy = std::abs(start.y - end.y);
            if (dx >= swipeMinimumWidth && dy <= swipeMaximumHeight && dx > dy
                && touch->timestamp() - m_startTime < swipeMaximumDuration)
                centre.post(end.x > start.x ? swipeRightNotification : swipeLeftNotification);
            if (touch->tapCount() == 1 && dx < tapMaximumMovement && dy < tapMaximumMovement) {
                centre.post(singleTapNotification, nullptr, touch->locationInView(&watched));
                tapped = true;
            }
        }
        // A new touch end replaces the pending timer: only the last one fires.
        if (!tapped)
            m_autoHide.start(autoHideDelay, [this] { delayedAutoHide(); });
        m_start1 = unset;
        m_start2 = unset;
        m_previous1 = unset;
        m_previous2 = unset;
        break;
    }
    case TouchPhase::Stationary:
    case TouchPhase::Cancelled:
        break;
    }
}

void SnoopWindow::delayedAutoHide()
{
    NotificationCenter::defaultCenter().post(autoHideNavBarNotification);
}

} // namespace kw
