#pragma once

#include "platform/ui/core/View.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kw {

enum ControlEvent : std::uint32_t {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
};

enum ControlState : std::uint32_t {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

// A view that turns touches into events for its targets: buttons, segmented controls, text
// fields. A touch that lands in the control highlights it; lifting it inside (within a margin
// around the control, as a finger is imprecise) is touch-up-inside, elsewhere touch-up-outside.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    Control();
    explicit Control(const Rect& frame);

    // Actions run in the order added, for every event in `events`.
    void addTarget(std::uint32_t events, Action action);
    void removeAllTargets();
    // Runs the actions registered for `event` (as a touch would).
    void sendActionsForControlEvents(std::uint32_t events);

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    // The flags above as a ControlState mask.
    std::uint32_t state() const;

    // Whether a touch is down in the control now.
    bool isTracking() const { return m_tracking; }
    // How far outside its bounds a finger may wander and still count as inside.
    static constexpr double touchSlop = 70;

    std::shared_ptr<View> hitTest(Point point, const Event* event) override;

    // An enabled control is a stop of Tab; Return or space presses it (touch-up-inside).
    bool canBecomeFocused() const override { return m_enabled && isUserInteractionEnabled(); }
    bool keyDown(const KeyEvent& event) override;
    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void touchesCancelled(const TouchList& touches, const Event& event) override;

protected:
    // Hooks for controls that track the finger themselves (a segmented control picks the
    // segment under it). Return false from beginTracking to ignore the touch.
    virtual bool beginTracking(const Touch& touch);
    virtual bool continueTracking(const Touch& touch);
    virtual void endTracking(const Touch& touch);
    virtual void cancelTracking();
    // Whether the finger counts as on the control: within touchSlop of its bounds, unless a
    // control packed among others (an alert's stacked buttons) allows less.
    virtual bool isTouchInside(const Touch& touch) const;

private:
    struct Target {
        std::uint32_t events;
        Action action;
    };
    std::vector<Target> m_targets;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
};

} // namespace kw
