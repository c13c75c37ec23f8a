#pragma once

#include "services/social/SocialNetworkClient.h"

#include <memory>
#include <string>

namespace kw {

class Button;
class SocialNetworkDialog;
class View;
class WebView;

class SocialNetworkDialogDelegate {
public:
    virtual ~SocialNetworkDialogDelegate() = default;
    virtual void dialogDidSucceed(SocialNetworkDialog& /*dialog*/) { }
    virtual void dialogDidCancel(SocialNetworkDialog& /*dialog*/) { }
};

// A page of the service in a panel over the whole window (a title strip with a close box, a web
// view below), as the service's dialogs appear on a phone. Closing the box counts as cancelling.
class SocialNetworkDialog : public std::enable_shared_from_this<SocialNetworkDialog> {
public:
    virtual ~SocialNetworkDialog();
    // Adds the panel to the key window and loads the page.
    void show();
    void dismiss();
    bool isShown() const;
    // The panel, while shown (tests look into it and drive its web view); null otherwise.
    std::shared_ptr<View> view() const;
    const std::shared_ptr<WebView>& webView() const;
    const std::shared_ptr<Button>& closeButton() const;

protected:
    SocialNetworkDialog(std::shared_ptr<SocialNetworkSession> session, std::weak_ptr<SocialNetworkDialogDelegate> delegate);
    virtual std::string pageURL() const = 0;
    // The page sent the browser to fbconnect://success with this query.
    virtual void dialogDidSucceed(const std::string& query);
    virtual void dialogDidCancel();

    std::shared_ptr<SocialNetworkSession> m_session;
    std::weak_ptr<SocialNetworkDialogDelegate> m_delegate;

private:
    struct Panel;
    std::shared_ptr<Panel> m_panel;
};

// The service's login page. It ends by sending the browser to fbconnect://success with the new
// session as JSON in the query, which begins the session.
class SocialNetworkLoginDialog final : public SocialNetworkDialog {
public:
    static std::shared_ptr<SocialNetworkLoginDialog> create(std::shared_ptr<SocialNetworkSession> session);
    // Ends the session and deletes the cookies the login page left in the web views' store,
    // which would sign the next user straight in as this one.
    static void logOut(SocialNetworkSession& session);

private:
    using SocialNetworkDialog::SocialNetworkDialog;
    std::string pageURL() const override;
    void dialogDidSucceed(const std::string& query) override;
};

// The post-to-stream dialog: the attachment (JSON text) and message go to the service's page,
// where the user publishes or skips.
class SocialNetworkStreamDialog final : public SocialNetworkDialog {
public:
    static std::shared_ptr<SocialNetworkStreamDialog> create(std::shared_ptr<SocialNetworkSession> session,
                                                        std::weak_ptr<SocialNetworkDialogDelegate> delegate);
    void setAttachment(std::string json) { m_attachment = std::move(json); }
    void setUserMessagePrompt(std::string prompt) { m_userMessagePrompt = std::move(prompt); }
    void setMessage(std::string message) { m_message = std::move(message); }
    const std::string& attachment() const { return m_attachment; }
    const std::string& message() const { return m_message; }

private:
    using SocialNetworkDialog::SocialNetworkDialog;
    std::string pageURL() const override;

    std::string m_attachment;
    std::string m_userMessagePrompt;
    std::string m_message;
};

} // namespace kw
