#pragma once

#include "platform/ui/containers/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

class Label;

// A plain screen that says one thing: the tab of a module type this version cannot show yet, or
// why the app cannot be entered (a login it cannot offer, an unusable login address). White,
// with the message centred in dark gray.
class NoticeViewController : public ViewController {
public:
    explicit NoticeViewController(std::string message, std::optional<std::string> title = std::nullopt);
    ~NoticeViewController() override;

    const std::string& message() const { return m_message; }
    const std::shared_ptr<Label>& messageLabel() const { return m_label; }

    // What a tab of a module type this version cannot show says.
    static std::string moduleUnavailableMessage(const std::string& type);
    // What the app shows when it is configured for a login, which this version cannot offer.
    static constexpr const char* loginUnavailableMessage
        = "This app asks you to log in, and logging in is not available in this version of the app.";

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const override;

private:
    std::string m_message;
    std::shared_ptr<Label> m_label;
};

} // namespace kw
