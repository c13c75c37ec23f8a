#pragma once

#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/containers/ViewController.h"
#include "platform/ui/controls/TextView.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

class BarButtonItem;
class Entry;
class Label;
class MailComposeViewController;
class MailComposeViewControllerDelegate;
class MicroblogShareViewController;
class NavigationBar;
class SocialNetworkShareViewController;
class Toolbar;

namespace test {
class ShareScreenAccess;
}

// The service a share screen posts to.
enum class ShareService {
    Microblog,
    SocialNetwork,
};

// What both share screens are, presented modally by the entry screen and the in-app browser,
// which make each once and present it again on later choices: a black title bar ("Share..."), the
// toolbar (the service's login control on the left, then the send button once the user may post,
// and Cancel), a line saying what to type and the message view below it. An empty title or
// address says so in an alert, and the screen closes once it is dismissed; closing puts the status
// bar back as it was when the screen was made.
//
// Each service's screen is its own subclass: MicroblogShareViewController and
// SocialNetworkShareViewController.
class ShareViewController : public ViewController, public AlertViewDelegate, public TextViewDelegate {
public:
    ~ShareViewController() override;

    // What the entry screen and the in-app browser open, for an entry and the address shared:
    // the microblog screen; the social network screen with the app's key and secret (services
    // settings "facebook_api_key", "facebook_api_secret"), the entry's thumbnail, its shortened
    // description and an empty message; and the share mail (subject the title, the HTML body
    // naming the app, credited when the configuration's is_tessaly_publish is true).
    static std::shared_ptr<MicroblogShareViewController> microblogScreen(const Entry& entry, const std::string& address);
    static std::shared_ptr<SocialNetworkShareViewController> socialNetworkScreen(const Entry& entry, const std::string& address);
    static std::shared_ptr<MailComposeViewController> shareMail(const Entry& entry, const std::string& address,
                                                                std::weak_ptr<MailComposeViewControllerDelegate> delegate);

    virtual ShareService service() const = 0;

    // Button actions: posts the message as the service does; closes the screen.
    virtual void send() = 0;
    void cancel();
    // Escape closes the screen as its Cancel button does.
    bool performCommand(KeyCommand command) override;

    void loadView() override;
    void viewDidLoad() override;

    // AlertViewDelegate: every alert closes the screen once dismissed.
    void clickedButtonAtIndex(AlertView&, int) override { }
    void didDismissWithButtonIndex(AlertView& alertView, int buttonIndex) override;

protected:
    friend class test::ShareScreenAccess;

    ShareViewController(std::optional<std::string> title, std::optional<std::string> url);

    // The service's part of viewDidLoad: its login control, texts and first toolbar.
    virtual void setUpService() = 0;

    // The toolbar: the login control, a space, the send button when shown, and Cancel.
    void setToolbarItems(bool showSendButton, bool animated);
    void showAlert(std::string title, std::string message);
    // Puts the status bar back and has the presenting screen dismiss this one.
    void close();

    std::optional<std::string> m_linkTitle;
    std::optional<std::string> m_linkUrl;
    bool m_hiddenStatusBar = false;
    bool m_sendButtonShown = false;
    std::shared_ptr<AlertView> m_alert;

    std::shared_ptr<NavigationBar> m_titleBar;
    std::shared_ptr<Toolbar> m_toolBar;
    std::shared_ptr<BarButtonItem> m_sendButton;
    std::shared_ptr<BarButtonItem> m_cancelButton;
    std::shared_ptr<BarButtonItem> m_spaceButton;
    // The service's login control on the toolbar.
    std::shared_ptr<BarButtonItem> m_loginButton;
    std::shared_ptr<TextView> m_messageView;
    std::shared_ptr<Label> m_messageTitleLabel;
};

} // namespace kw
