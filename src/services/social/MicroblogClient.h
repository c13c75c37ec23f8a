#pragma once

#include "platform/net/HTTPTransfer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kw {

// What the microblog client asks of its owner and tells it. Held weakly; main thread.
class MicroblogClientDelegate {
public:
    virtual ~MicroblogClientDelegate() = default;
    // The authorisation data stored for `username` ("" when there is none).
    virtual std::string cachedTwitterOAuthDataForUsername(const std::string& username) = 0;
    // Keep `data` (opaque text, longer than 2 characters) as the authorisation for `username`.
    virtual void storeCachedTwitterOAuthData(const std::string& data, const std::string& username) = 0;
    // A status update (named by the identifier sendUpdate returned) was accepted or refused.
    virtual void requestSucceeded(const std::string& /*requestIdentifier*/) { }
    virtual void requestFailed(const std::string& /*requestIdentifier*/, const std::string& /*error*/) { }
};

// An OAuth 1.0a client of the microblog service, at the base address of the services setting
// "twitter_url":
//   POST {base}/oauth/request_token    oauth_callback = callbackURL; answer
//                                      oauth_token=..&oauth_token_secret=..&oauth_callback_confirmed=true
//   GET  {base}/oauth/authorize?oauth_token=T
//                                      the service's sign-in page, shown in a web view; it ends by
//                                      sending the browser to callbackURL?oauth_token=T&oauth_verifier=V
//                                      (or ?denied=T when the user refuses)
//   POST {base}/oauth/access_token     signed with the request token, oauth_verifier = V; answer
//                                      oauth_token=..&oauth_token_secret=..&user_id=..&screen_name=..
//   POST {base}/1/statuses/update.xml  form body status=TEXT, signed with the access token; a 2xx
//                                      answer is success, anything else a failure
// Every request carries an Authorization: OAuth header signed with HMAC-SHA1 over the method, the
// address and all oauth_ and form parameters. The authorisation data handed to the delegate is
// the access-token answer as the service sent it.
//
// All calls and callbacks on the main thread; requests run in the background. The client keeps
// itself alive while a request is under way.
class MicroblogClient : public std::enable_shared_from_this<MicroblogClient> {
public:
    static constexpr const char* baseURLSetting = "twitter_url";
    static constexpr const char* callbackURL = "kitewing-oauth://twitter";

    static std::shared_ptr<MicroblogClient> create(std::weak_ptr<MicroblogClientDelegate> delegate);
    ~MicroblogClient();

    void setConsumerKey(std::string key);
    void setConsumerSecret(std::string secret);

    // Starts fetching a request token for a sign-in; nothing when the client is authorised.
    void requestRequestToken();
    // Has an access token, its own or one read from the delegate's cached data.
    bool isAuthorized();
    // Posts a status update; returns the request's identifier (empty when not authorised, which
    // fails the request at once through requestFailed).
    std::string sendUpdate(const std::string& text);

    // Signing out: forget the user's session, stop what is under way, drop the access token.
    void endUserSession();
    void closeAllConnections();
    void clearAccessToken();

    // The screen name the service gave with the access token.
    const std::optional<std::string>& username() const { return m_username; }

    // What the sign-in screen uses. The request token, fetched when there is none and no fetch
    // is under way; `ready` gets it (none when the fetch failed), on the main thread.
    void requestTokenThen(std::function<void(std::optional<std::string> token)> ready);
    // {base}/oauth/authorize?oauth_token=T for the current request token; empty without one.
    std::string authorizeURL() const;
    // The address the service sends the browser to when the user has decided.
    static bool isCallbackURL(const std::string& url);
    // Trades the request token and the verifier for the access token; gives the answer to the
    // delegate to keep and `done` the screen name, or none when the service refused.
    void requestAccessToken(const std::string& requestToken, const std::string& verifier,
                            std::function<void(std::optional<std::string> username)> done);

private:
    explicit MicroblogClient(std::weak_ptr<MicroblogClientDelegate> delegate);
    struct State;

    std::weak_ptr<MicroblogClientDelegate> m_delegate;
    std::optional<std::string> m_username;
    std::unique_ptr<State> m_state;
};

} // namespace kw
