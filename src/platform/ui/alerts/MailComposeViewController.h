#pragma once

#include "platform/device/MailComposer.h"
#include "platform/ui/containers/ViewController.h"

#include <memory>
#include <string>

namespace kw {

class MailComposeViewController;
class Label;
class NavigationBar;

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposeViewController& controller, MailComposeResult result) = 0;
};

// The mail screen a screen presents modally: it shows the message's subject and text while the
// platform's mail composer hands it to the user's mail program, and tells its delegate when that
// has finished (the delegate then dismisses it). When the mail program could not take the
// message, an alert says so first.
class MailComposeViewController final : public ViewController {
public:
    MailComposeViewController();
    ~MailComposeViewController() override;

    void setSubject(std::string subject) { m_message.subject = std::move(subject); }
    void setMessageBody(std::string body, bool isHTML);
    void setToRecipients(std::vector<std::string> recipients) { m_message.toRecipients = std::move(recipients); }
    const MailMessage& message() const { return m_message; }

    const std::weak_ptr<MailComposeViewControllerDelegate>& mailComposeDelegate() const { return m_delegate; }
    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The alert shown when the mail program could not take the message.
    static constexpr const char* failedAlertTitle = "Mail Not Sent";
    static constexpr const char* failedAlertMessage = "Your mail program could not take the message.";
    static constexpr const char* failedAlertButton = "OK";

    // Whether the platform can hand a message to a mail program at all.
    static bool canSendMail();

    void loadView() override;
    // The message goes to the mail composer when the screen has come into view, once.
    void viewDidAppear(bool animated) override;

    // What the screen shows (tests read them).
    const std::shared_ptr<Label>& subjectLabel() const { return m_subjectLabel; }
    const std::shared_ptr<Label>& bodyLabel() const { return m_bodyLabel; }
    const std::shared_ptr<Label>& statusLabel() const { return m_statusLabel; }

private:
    void finished(MailComposeResult result);

    MailMessage m_message;
    std::weak_ptr<MailComposeViewControllerDelegate> m_delegate;
    bool m_handedOver = false;
    std::shared_ptr<NavigationBar> m_bar;
    std::shared_ptr<Label> m_subjectLabel;
    std::shared_ptr<Label> m_bodyLabel;
    std::shared_ptr<Label> m_statusLabel;
};

} // namespace kw
