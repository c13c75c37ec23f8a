#pragma once

#include "platform/ui/core/View.h"

#include <memory>
#include <vector>

namespace kw {

class AlertButton;
class AlertView;
class Label;

// An alert as it shows on screen: the whole window dimmed, with a rounded box in its middle
// holding the bold title, the message and the buttons (two side by side, otherwise one above the
// other with the cancel button last). Tapping a button dismisses the alert with that button's
// index, which tells the alert's delegate. The presenters put it in the key window and take it
// away; it pops in and fades out.
class AlertBoxView : public View {
public:
    // Covers `area` (the window's bounds).
    AlertBoxView(const std::shared_ptr<AlertView>& alert, const Rect& area);
    ~AlertBoxView() override;

    std::shared_ptr<AlertView> alertView() const { return m_alert.lock(); }
    // The rounded box, and the button for an alert's button index (null when there is none).
    const std::shared_ptr<View>& box() const { return m_box; }
    std::shared_ptr<View> buttonAtIndex(int index) const;

    // Adds the view on top of `window`'s content and pops it in.
    void showInView(View& window);
    // Fades out, then leaves the window.
    void dismiss(bool animated = true);

    static constexpr double boxWidth = 284;
    static constexpr double dimAlpha = 0.4;

    // Escape takes the alert down as its cancel button does; while it shows, no key reaches the
    // screen under it.
    bool performCommand(KeyCommand command) override;

    void touchesBegan(const TouchList&, const Event&) override { }
    void touchesMoved(const TouchList&, const Event&) override { }
    void touchesEnded(const TouchList&, const Event&) override { }
    void touchesCancelled(const TouchList&, const Event&) override { }

protected:
    void layoutSubviews() override;

private:
    std::weak_ptr<AlertView> m_alert;
    std::shared_ptr<View> m_box;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Label> m_messageLabel;
    // In the alert's button order.
    std::vector<std::shared_ptr<AlertButton>> m_buttons;
    bool m_dismissing = false;
};

} // namespace kw
