#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw {

class AlertView;

// Told which button dismissed an alert. Held weakly: an alert outliving its delegate tells no one.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView& alertView, int buttonIndex) = 0;
    // After the alert has been taken down (a screen that shows the next thing then).
    virtual void didDismissWithButtonIndex(AlertView&, int) { }
};

// A modal message with a title, a text and buttons. The cancel button, when given, is button 0
// and the other buttons follow in order. Use on the main thread.
class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    static std::shared_ptr<AlertView> create(std::optional<std::string> title, std::optional<std::string> message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});

    const std::optional<std::string>& title() const { return m_title; }
    const std::optional<std::string>& message() const { return m_message; }
    const std::vector<std::string>& buttonTitles() const { return m_buttonTitles; }
    int cancelButtonIndex() const { return m_hasCancelButton ? 0 : -1; }
    bool isVisible() const { return m_visible; }

    // Puts the alert on screen through the platform's presenter; it stays alive until dismissed.
    void show();
    // Takes the alert down and tells the delegate which button did it (as a tap on it does):
    // clickedButtonAtIndex, then didDismissWithButtonIndex.
    void dismissWithClickedButtonIndex(int buttonIndex);

private:
    AlertView() = default;

    std::optional<std::string> m_title;
    std::optional<std::string> m_message;
    std::vector<std::string> m_buttonTitles;
    bool m_hasCancelButton = false;
    bool m_visible = false;
    std::weak_ptr<AlertViewDelegate> m_delegate;
};

// Shows alerts on the display in use. Both backends draw them in the key window (AlertBoxView);
// the headless one records them too.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void present(const std::shared_ptr<AlertView>& alert) = 0;
    virtual void dismiss(const std::shared_ptr<AlertView>& alert) = 0;
    // A window has become the key window: alerts that came before any window can show now.
    virtual void keyWindowChanged() { }
};

} // namespace kw
