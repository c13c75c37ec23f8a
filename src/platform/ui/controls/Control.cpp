/*
 * Keeps a list of actions, each with a mask of ControlEvent bits, and turns the touch callbacks
 * into those events. touchesBegan starts tracking on the first touch of the list and highlights
 * the control; touchesMoved makes the highlight follow the finger; touchesEnded and
 * touchesCancelled stop tracking and unhighlight. The subclass hooks run at fixed points:
 * beginTracking before any state changes, continueTracking after the highlight is updated, and
 * endTracking or cancelTracking before the highlight is cleared and the final event is sent. Every
 * dispatch goes through sendActionsForControlEvents, which runs a copy of the target list.
 */
#include "platform/ui/controls/Control.h"

namespace kw {

Control::Control() = default;

Control::Control(const Rect& frame)
    : View(frame)
{
}

void Control::addTarget(std::uint32_t events, Action action)
{
    // An empty action or a zero mask could never run, so it is not stored.
    if (!action || events == 0)
        return;
    m_targets.push_back({events, std::move(action)});
}

void Control::removeAllTargets()
{
    m_targets.clear();
}

bool Control::keyDown(const KeyEvent& event)
{
    // Only an activation key on an enabled control counts, and it sends touch-up-inside alone,
    // with no touch-down before it.
    if (!event.isActivation() || !m_enabled)
        return false;
    // The lock yields an owner only when the control is held by a shared_ptr; that owner keeps it
    // alive through the actions.
    auto keepAlive = weak_from_this().lock();
    sendActionsForControlEvents(ControlEventTouchUpInside);
    return true;
}

void Control::sendActionsForControlEvents(std::uint32_t events)
{
    // An action may remove the control from its screen or change the targets: run a copy, and
    // keep the control alive until the last one has run.
    auto keepAlive = weak_from_this().lock();
    std::vector<Target> targets = m_targets;
    for (const auto& target : targets) {
        // A target runs once per call even when several of the sent bits match its mask, for
        // example touch-down together with touch-down-repeat.
        if (target.events & events)
            target.action(*this);
    }
}

void Control::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Disabling mid-touch drops the tracking, so the later touchesEnded returns early and no
    // touch-up event is sent.
    if (!enabled && m_tracking) {
        m_tracking = false;
        m_touchInside = false;
        setHighlighted(false);
    }
    setNeedsDisplay();
}

void Control::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

std::uint32_t Control::state() const
{
    // Bits are ORed, so a highlighted, selected control reports 1 | 4 = 5.
    std::uint32_t state = ControlStateNormal;
    if (m_highlighted)
        state |= ControlStateHighlighted;
    if (!m_enabled)
        state |= ControlStateDisabled;
    if (m_selected)
        state |= ControlStateSelected;
    return state;
}

std::shared_ptr<View> Control::hitTest(Point point, const Event* event)
{
    // A disabled control is inert: the touch goes to whatever lies under it.
    if (!m_enabled)
        return nullptr;
    return View::hitTest(point, event);
}

bool Control::isTouchInside(const Touch& touch) const
{
    Point p = touch.locationInView(this);
    // A negative inset grows the rectangle: for bounds 100 wide, x from -70 to 170 still counts as
    // inside.
    return bounds().insetBy(-touchSlop, -touchSlop).contains(p);
}

bool Control::beginTracking(const Touch&)
{
    return true;
}

bool Control::continueTracking(const Touch&)
{
    return true;
}

void Control::endTracking(const Touch&)
{
}

void Control::cancelTracking()
{
}

void Control::touchesBegan(const TouchList& touches, const Event&)
{
    // Only one touch is tracked at a time; further touches while tracking are ignored.
    if (!m_enabled || m_tracking || touches.empty())
        return;
    const Touch& touch = *touches.front();
    // A refusing hook leaves the control untouched: no highlight and no touch-down.
    if (!beginTracking(touch))
        return;
    auto keepAlive = weak_from_this().lock();
    m_tracking = true;
    m_touchInside = true;
    setHighlighted(true);
    std::uint32_t events = ControlEventTouchDown;
    // A second quick tap in the same place adds touch-down-repeat to touch-down in a single
    // dispatch.
    if (touch.tapCount() > 1)
        events |= ControlEventTouchDownRepeat;
    sendActionsForControlEvents(events);
}

void Control::touchesMoved(const TouchList& touches, const Event&)
{
    if (!m_tracking || touches.empty())
        return;
    const Touch& touch = *touches.front();
    auto keepAlive = weak_from_this().lock();
    bool inside = isTouchInside(touch);
    m_touchInside = inside;
    setHighlighted(inside);
    // When the hook stops the tracking, no drag event goes out and the later touchesEnded sends
    // nothing.
    if (!continueTracking(touch)) {
        m_tracking = false;
        m_touchInside = false;
        setHighlighted(false);
        return;
    }
    sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(const TouchList& touches, const Event&)
{
    if (!m_tracking || touches.empty())
        return;
    const Touch& touch = *touches.front();
    auto keepAlive = weak_from_this().lock();
    // Inside is measured before the state is cleared; endTracking runs before the touch-up event,
    // so a subclass's own events (a segmented control's value-changed) reach targets first.
    bool inside = isTouchInside(touch);
    m_tracking = false;
    m_touchInside = false;
    endTracking(touch);
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const TouchList&, const Event&)
{
    if (!m_tracking)
        return;
    auto keepAlive = weak_from_this().lock();
    m_tracking = false;
    m_touchInside = false;
    cancelTracking();
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

} // namespace kw
