#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace kw {

enum class AlertButtonStyle {
    // A tinted button: an alert's ordinary choices.
    Default,
    // White with a dark title: an action sheet's ordinary choices.
    Plain,
    // Darker than the others with a bold title: the way out.
    Cancel,
    // Red: a choice that throws something away.
    Destructive,
};

// One button of an alert or an action sheet. It tracks its own touch (lighting up while the
// finger is on it) and runs its action when the finger lifts on it, so the boxes do not depend
// on the general button control.
class AlertButton : public View {
public:
    AlertButton(std::string title, AlertButtonStyle style, std::function<void()> action);
    ~AlertButton() override;

    const std::string& title() const { return m_title; }
    AlertButtonStyle style() const { return m_style; }
    bool isHighlighted() const { return m_highlighted; }

    static constexpr double height = 44;

    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void touchesCancelled(const TouchList& touches, const Event& event) override;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    void setHighlighted(bool highlighted);
    bool isInside(const Touch& touch) const;

    std::string m_title;
    AlertButtonStyle m_style = AlertButtonStyle::Default;
    std::function<void()> m_action;
    bool m_highlighted = false;
    bool m_tracking = false;
};

} // namespace kw
