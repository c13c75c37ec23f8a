#pragma once

#include "platform/ui/Button.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kw {

class FacebookSession;
class FacebookRequest;
class FacebookDialog;
class WebView;

// The social network's client, after the service's connect protocol, at the base address of the
// services setting "facebook_url":
//   GET  {base}/login.php?api_key=K&v=1.0&fbconnect=1&connect_display=touch&return_session=1
//        &session_key_only=1&next=fbconnect://success&cancel_url=fbconnect://cancel
//        the login page, in a web view; it ends by sending the browser to
//        fbconnect://success?session=JSON ({"session_key","uid","secret","expires"}) or fbconnect://cancel
//   POST {base}/restserver.php   a method call: form fields method, api_key, v=1.0, format=JSON,
//        session_key, call_id, ss=1, the call's parameters, and sig = MD5 in hex of the fields
//        sorted by name as "name=value" joined, followed by the session secret. The answer is
//        JSON; an object with "error_code" is a failure.
//   GET  {base}/connect/prompt_feed.php?api_key=K&session_key=S&attachment=JSON&message=M
//        &next=fbconnect://success&cancel_url=fbconnect://cancel&display=touch
//        the stream dialog page: publishing ends at fbconnect://success, skipping at fbconnect://cancel
// Everything on the main thread.

class FacebookSessionDelegate {
public:
    virtual ~FacebookSessionDelegate() = default;
    virtual void sessionDidLogin(FacebookSession& /*session*/) { }
    virtual void sessionDidLogout(FacebookSession& /*session*/) { }
};

// A session for an application key and secret. A logged-in session is saved in the user defaults
// (key "FacebookSession"), as the microblog's authorisation data is, so a later share screen
// resumes it.
class FacebookSession : public std::enable_shared_from_this<FacebookSession> {
public:
    static constexpr const char* baseURLSetting = "facebook_url";
    static constexpr const char* userDefaultsKey = "FacebookSession";

    static std::shared_ptr<FacebookSession> sessionForApplication(std::string apiKey, std::string apiSecret,
                                                                  std::weak_ptr<FacebookSessionDelegate> delegate);

    // Takes up the saved session when there is one that has not expired; tells the delegate it
    // logged in. False when there is none.
    bool resume();
    bool isConnected() const { return m_uid != 0 && !m_sessionKey.empty(); }
    std::int64_t uid() const { return m_uid; }
    const std::string& sessionKey() const { return m_sessionKey; }
    const std::string& sessionSecret() const { return m_sessionSecret; }
    const std::string& apiKey() const { return m_apiKey; }
    const std::string& apiSecret() const { return m_apiSecret; }

    // Opens the login dialog over the window.
    void showLoginDialog();
    // Forgets the session (saved copy and the service's cookies in the web views' store included)
    // and tells the delegate.
    void logout();

    // Used by the login dialog when the page hands over a session.
    void begin(std::int64_t uid, std::string sessionKey, std::string sessionSecret, double expires);

private:
    FacebookSession(std::string apiKey, std::string apiSecret, std::weak_ptr<FacebookSessionDelegate> delegate);

    std::string m_apiKey;
    std::string m_apiSecret;
    std::weak_ptr<FacebookSessionDelegate> m_delegate;
    std::int64_t m_uid = 0;
    std::string m_sessionKey;
    std::string m_sessionSecret;
    double m_expires = 0;
    // The login page while it is open (it keeps itself while shown).
    std::weak_ptr<FacebookDialog> m_loginDialog;
};

// The service's login control: "Connect" opens the login dialog, "Log out" ends the session.
// Touching it (or sending it touch-up-inside) does what its title says.
class FacebookLoginButton : public Button {
public:
    explicit FacebookLoginButton(std::shared_ptr<FacebookSession> session);
    // Follows the session's state; the owner calls it after logging in or out.
    void updateTitle();
    const std::shared_ptr<FacebookSession>& session() const { return m_session; }

    Size sizeThatFits(Size size) const override;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    std::shared_ptr<FacebookSession> m_session;
};

class FacebookRequestDelegate {
public:
    virtual ~FacebookRequestDelegate() = default;
    virtual void requestDidLoad(FacebookRequest& /*request*/, const nlohmann::json& /*result*/) { }
    virtual void requestDidFail(FacebookRequest& /*request*/, const std::string& /*error*/) { }
};

// One method call to the service's REST endpoint. Keeps itself alive until its callback.
class FacebookRequest : public std::enable_shared_from_this<FacebookRequest> {
public:
    static std::shared_ptr<FacebookRequest> requestWithDelegate(std::shared_ptr<FacebookSession> session,
                                                                std::weak_ptr<FacebookRequestDelegate> delegate);
    void call(const std::string& method, std::map<std::string, std::string> params);
    const std::string& method() const { return m_method; }
    // The call's own parameters, as given.
    const std::map<std::string, std::string>& params() const { return m_params; }

private:
    FacebookRequest(std::shared_ptr<FacebookSession> session, std::weak_ptr<FacebookRequestDelegate> delegate);

    std::shared_ptr<FacebookSession> m_session;
    std::weak_ptr<FacebookRequestDelegate> m_delegate;
    std::string m_method;
    std::map<std::string, std::string> m_params;
};

class FacebookDialogDelegate {
public:
    virtual ~FacebookDialogDelegate() = default;
    virtual void dialogDidSucceed(FacebookDialog& /*dialog*/) { }
    virtual void dialogDidCancel(FacebookDialog& /*dialog*/) { }
};

// A page of the service in a panel over the whole window (a title strip with a close box, a web
// view below), as the service's dialogs appear on a phone. Closing the box counts as cancelling.
class FacebookDialog : public std::enable_shared_from_this<FacebookDialog> {
public:
    virtual ~FacebookDialog();
    // Adds the panel to the key window and loads the page.
    void show();
    void dismiss();
    bool isShown() const;
    // The panel, while shown (tests look into it and drive its web view); null otherwise.
    std::shared_ptr<View> view() const;
    const std::shared_ptr<WebView>& webView() const;
    const std::shared_ptr<Button>& closeButton() const;

protected:
    FacebookDialog(std::shared_ptr<FacebookSession> session, std::weak_ptr<FacebookDialogDelegate> delegate);
    virtual std::string pageURL() const = 0;
    // The page sent the browser to fbconnect://success with this query.
    virtual void dialogDidSucceed(const std::string& query);
    virtual void dialogDidCancel();

    std::shared_ptr<FacebookSession> m_session;
    std::weak_ptr<FacebookDialogDelegate> m_delegate;

private:
    struct Panel;
    std::shared_ptr<Panel> m_panel;
};

// The post-to-stream dialog: the attachment (JSON text) and message go to the service's page,
// where the user publishes or skips.
class FacebookStreamDialog final : public FacebookDialog {
public:
    static std::shared_ptr<FacebookStreamDialog> create(std::shared_ptr<FacebookSession> session,
                                                        std::weak_ptr<FacebookDialogDelegate> delegate);
    void setAttachment(std::string json) { m_attachment = std::move(json); }
    void setUserMessagePrompt(std::string prompt) { m_userMessagePrompt = std::move(prompt); }
    void setMessage(std::string message) { m_message = std::move(message); }
    const std::string& attachment() const { return m_attachment; }
    const std::string& message() const { return m_message; }

private:
    using FacebookDialog::FacebookDialog;
    std::string pageURL() const override;

    std::string m_attachment;
    std::string m_userMessagePrompt;
    std::string m_message;
};

} // namespace kw
