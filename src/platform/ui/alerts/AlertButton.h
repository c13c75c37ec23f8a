#pragma once

#include "platform/ui/controls/Control.h"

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

// One button of an alert or an action sheet: lights up while the finger is on it and runs its
// action on touch-up-inside. The buttons stand close together, so a finger may stray less far off
// one than off an ordinary control before it stops counting.
class AlertButton : public Control {
public:
    AlertButton(std::string title, AlertButtonStyle style, std::function<void()> action);
    ~AlertButton() override;

    const std::string& title() const { return m_title; }
    AlertButtonStyle style() const { return m_style; }

    static constexpr double height = 44;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    bool isTouchInside(const Touch& touch) const override;

private:
    std::string m_title;
    AlertButtonStyle m_style = AlertButtonStyle::Default;
};

} // namespace kw
