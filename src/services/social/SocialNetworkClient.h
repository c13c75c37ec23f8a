#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kw {

class SocialNetworkSession;
class SocialNetworkRequest;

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
// Everything on the main thread. No views: the screens that show these pages live with the share
// screen.

class SocialNetworkSessionDelegate {
public:
    virtual ~SocialNetworkSessionDelegate() = default;
    virtual void sessionDidLogin(SocialNetworkSession& /*session*/) { }
    virtual void sessionDidLogout(SocialNetworkSession& /*session*/) { }
};

// A session for an application key and secret. A logged-in session is saved in the user defaults
// (key "FacebookSession"), as the microblog's authorisation data is, so a later share screen
// resumes it.
class SocialNetworkSession : public std::enable_shared_from_this<SocialNetworkSession> {
public:
    static constexpr const char* baseURLSetting = "facebook_url";
    static constexpr const char* userDefaultsKey = "FacebookSession";

    static std::shared_ptr<SocialNetworkSession> sessionForApplication(std::string apiKey, std::string apiSecret,
                                                                  std::weak_ptr<SocialNetworkSessionDelegate> delegate);

    // Takes up the saved session when there is one that has not expired; tells the delegate it
    // logged in. False when there is none.
    bool resume();
    bool isConnected() const { return m_uid != 0 && !m_sessionKey.empty(); }
    std::int64_t uid() const { return m_uid; }
    const std::string& sessionKey() const { return m_sessionKey; }
    const std::string& sessionSecret() const { return m_sessionSecret; }
    const std::string& apiKey() const { return m_apiKey; }
    const std::string& apiSecret() const { return m_apiSecret; }

    // Forgets the session (its saved copy included) and tells the delegate. The login page's
    // cookies are the screens' to forget (SocialNetworkLoginDialog::logOut).
    void logout();

    // Begins (and saves) a session; tells the delegate.
    void begin(std::int64_t uid, std::string sessionKey, std::string sessionSecret, double expires);

    // The service's pages, shown by the app's screens in a web view. Empty without a configured
    // base address. Each ends by sending the browser to fbconnect://success (with a query) or
    // fbconnect://cancel.
    std::string loginPageURL() const;
    std::string streamPageURL(const std::string& attachment, const std::string& message,
                              const std::string& userMessagePrompt) const;
    // The query of an fbconnect://success address; nothing for any other address.
    static std::optional<std::string> successQueryOf(const std::string& url);
    static bool isCancelAddress(const std::string& url);
    // The login page's success query carries the new session as JSON ("session"): begins it.
    // False (and a log line, without the credentials) when it carries none that can be used.
    bool beginWithLoginPageQuery(const std::string& query);

private:
    SocialNetworkSession(std::string apiKey, std::string apiSecret, std::weak_ptr<SocialNetworkSessionDelegate> delegate);

    std::string m_apiKey;
    std::string m_apiSecret;
    std::weak_ptr<SocialNetworkSessionDelegate> m_delegate;
    std::int64_t m_uid = 0;
    std::string m_sessionKey;
    std::string m_sessionSecret;
    double m_expires = 0;
};

class SocialNetworkRequestDelegate {
public:
    virtual ~SocialNetworkRequestDelegate() = default;
    virtual void requestDidLoad(SocialNetworkRequest& /*request*/, const nlohmann::json& /*result*/) { }
    virtual void requestDidFail(SocialNetworkRequest& /*request*/, const std::string& /*error*/) { }
};

// One method call to the service's REST endpoint. Keeps itself alive until its callback.
class SocialNetworkRequest : public std::enable_shared_from_this<SocialNetworkRequest> {
public:
    static std::shared_ptr<SocialNetworkRequest> requestWithDelegate(std::shared_ptr<SocialNetworkSession> session,
                                                                std::weak_ptr<SocialNetworkRequestDelegate> delegate);
    void call(const std::string& method, std::map<std::string, std::string> params);
    const std::string& method() const { return m_method; }
    // The call's own parameters, as given.
    const std::map<std::string, std::string>& params() const { return m_params; }

private:
    SocialNetworkRequest(std::shared_ptr<SocialNetworkSession> session, std::weak_ptr<SocialNetworkRequestDelegate> delegate);

    std::shared_ptr<SocialNetworkSession> m_session;
    std::weak_ptr<SocialNetworkRequestDelegate> m_delegate;
    std::string m_method;
    std::map<std::string, std::string> m_params;
};

} // namespace kw
