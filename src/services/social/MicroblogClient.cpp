#include "services/social/MicroblogClient.h"

#include "platform/crypto/OAuth.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ServiceSettings.h"
#include "platform/net/HTTPCall.h"

#include <vector>

namespace kw {

struct MicroblogClient::State {
    std::string consumerKey;
    std::string consumerSecret;
    std::optional<std::string> requestToken;
    std::string requestTokenSecret;
    std::optional<std::string> accessToken;
    std::string accessTokenSecret;

    // The request-token fetch under way, and who waits for its token.
    std::weak_ptr<HTTPCall> requestTokenCall;
    std::vector<std::function<void(std::optional<std::string>)>> tokenWaiters;

    // Every request under way, so signing out can stop them. Weak: a call lives only as long as
    // its own thread and the delivery of its result, never through a cycle with this client.
    std::vector<std::weak_ptr<HTTPCall>> calls;

    void track(const std::shared_ptr<HTTPCall>& call)
    {
        std::erase_if(calls, [](const std::weak_ptr<HTTPCall>& old) { return old.expired(); });
        calls.push_back(call);
    }
};

namespace {

// The most each answer may hold. A token answer is one short form line (a few hundred bytes); an
// update's answer is the new status as XML, a few kilobytes with its user, and only its status
// is read.
constexpr std::size_t maximumTokenAnswerBytes = 16 * 1024;
constexpr std::size_t maximumUpdateAnswerBytes = 64 * 1024;

// What a failed call says: the transport's message, or the status the service refused with.
std::string failureText(const HTTPCallResult& result)
{
    if (result.error)
        return *result.error;
    return "The service answered with status " + std::to_string(result.status) + ".";
}

} // namespace

std::shared_ptr<MicroblogClient> MicroblogClient::create(std::weak_ptr<MicroblogClientDelegate> delegate)
{
    return std::shared_ptr<MicroblogClient>(new MicroblogClient(std::move(delegate)));
}

MicroblogClient::MicroblogClient(std::weak_ptr<MicroblogClientDelegate> delegate)
    : m_delegate(std::move(delegate))
    , m_state(std::make_unique<State>())
{
}

MicroblogClient::~MicroblogClient() = default;

void MicroblogClient::setConsumerKey(std::string key)
{
    m_state->consumerKey = std::move(key);
}

void MicroblogClient::setConsumerSecret(std::string secret)
{
    m_state->consumerSecret = std::move(secret);
}

namespace {

// A signed form post to {base}{path}; nothing when there is no base address.
std::shared_ptr<HTTPCall> startSignedPost(const std::string& path, oauth::Request signing, std::size_t maximumAnswerBytes,
                                          HTTPCall::Completion completion)
{
    auto base = ServiceSettings::baseURL(MicroblogClient::baseURLSetting);
    if (!base)
        return nullptr;
    signing.method = "POST";
    signing.url = *base + path;
    HTTPRequest request;
    request.url = signing.url;
    request.method = "POST";
    request.body = oauth::formEncode(signing.formParameters);
    request.timeout = std::chrono::seconds(30);
    request.headers = {
        { "Authorization", oauth::authorizationHeader(signing) },
        { "Content-Type", "application/x-www-form-urlencoded" },
    };
    return HTTPCall::start(std::move(request), maximumAnswerBytes, std::move(completion));
}

} // namespace

void MicroblogClient::requestRequestToken()
{
    if (isAuthorized() || m_state->requestTokenCall.lock())
        return;
    // A request token serves one sign-in; each sign-in starts with a fresh one.
    m_state->requestToken.reset();
    m_state->requestTokenSecret.clear();

    oauth::Request signing;
    signing.consumerKey = m_state->consumerKey;
    signing.consumerSecret = m_state->consumerSecret;
    signing.oauthParameters = { { "oauth_callback", callbackURL } };
    auto self = shared_from_this();
    auto call = startSignedPost("/oauth/request_token", signing, maximumTokenAnswerBytes, [self](const HTTPCallResult& result) {
        auto& state = *self->m_state;
        std::optional<std::string> token;
        if (result.succeeded()) {
            auto answer = oauth::formDecode(result.body);
            auto answeredToken = oauth::formValue(answer, "oauth_token");
            auto secret = oauth::formValue(answer, "oauth_token_secret");
            // A service that did not take our callback address would send the user elsewhere.
            if (answeredToken && !answeredToken->empty() && secret && oauth::formValue(answer, "oauth_callback_confirmed") == "true") {
                token = answeredToken;
                state.requestToken = *answeredToken;
                state.requestTokenSecret = *secret;
            } else {
                KW_LOG_AT(self.get(), "Request token answer without a usable token: %@", redactingCredentials(result.body));
            }
        } else {
            KW_LOG_AT(self.get(), "Request token failed: %@", failureText(result));
        }
        auto waiters = std::move(state.tokenWaiters);
        state.tokenWaiters.clear();
        for (auto& ready : waiters)
            ready(token);
    });
    if (!call) {
        KW_LOG("No address for the microblog service (setting %@)", baseURLSetting);
        auto waiters = std::move(m_state->tokenWaiters);
        m_state->tokenWaiters.clear();
        for (auto& ready : waiters)
            ready(std::nullopt);
        return;
    }
    m_state->requestTokenCall = call;
    m_state->track(call);
}

void MicroblogClient::requestTokenThen(std::function<void(std::optional<std::string> token)> ready)
{
    if (m_state->requestToken && !m_state->requestTokenCall.lock()) {
        ready(m_state->requestToken);
        return;
    }
    m_state->tokenWaiters.push_back(std::move(ready));
    if (!m_state->requestTokenCall.lock())
        requestRequestToken();
    // Authorised meanwhile (requestRequestToken did nothing): there is no sign-in to wait for.
    if (!m_state->requestTokenCall.lock() && !m_state->tokenWaiters.empty()) {
        auto waiters = std::move(m_state->tokenWaiters);
        m_state->tokenWaiters.clear();
        for (auto& waiter : waiters)
            waiter(m_state->requestToken);
    }
}

std::string MicroblogClient::authorizeURL() const
{
    auto base = ServiceSettings::baseURL(MicroblogClient::baseURLSetting);
    if (!base || !m_state->requestToken)
        return {};
    return *base + "/oauth/authorize?oauth_token=" + oauth::percentEncode(*m_state->requestToken);
}

bool MicroblogClient::isCallbackURL(const std::string& url)
{
    std::string_view prefix = callbackURL;
    if (url.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i])
            return false;
    }
    return url.size() == prefix.size() || url[prefix.size()] == '?' || url[prefix.size()] == '/' || url[prefix.size()] == '#';
}

void MicroblogClient::requestAccessToken(const std::string& requestToken, const std::string& verifier,
                                       std::function<void(std::optional<std::string> username)> done)
{
    // Only the token this client asked for may be traded: an address made up elsewhere must not
    // sign the user in with someone else's token.
    if (!m_state->requestToken || *m_state->requestToken != requestToken || verifier.empty()) {
        KW_LOG("The sign-in ended with a token this client did not ask for");
        done(std::nullopt);
        return;
    }
    oauth::Request signing;
    signing.consumerKey = m_state->consumerKey;
    signing.consumerSecret = m_state->consumerSecret;
    signing.tokenSecret = m_state->requestTokenSecret;
    signing.oauthParameters = { { "oauth_token", requestToken }, { "oauth_verifier", verifier } };
    // The request token is used up whatever the answer.
    m_state->requestToken.reset();
    m_state->requestTokenSecret.clear();
    auto self = shared_from_this();
    auto call = startSignedPost("/oauth/access_token", signing, maximumTokenAnswerBytes, [self, done](const HTTPCallResult& result) {
        if (!result.succeeded()) {
            KW_LOG_AT(self.get(), "Access token failed: %@", failureText(result));
            done(std::nullopt);
            return;
        }
        auto answer = oauth::formDecode(result.body);
        auto token = oauth::formValue(answer, "oauth_token");
        auto secret = oauth::formValue(answer, "oauth_token_secret");
        if (!token || token->empty() || !secret) {
            KW_LOG_AT(self.get(), "Access token answer without a token: %@", redactingCredentials(result.body));
            done(std::nullopt);
            return;
        }
        auto& state = *self->m_state;
        state.accessToken = *token;
        state.accessTokenSecret = *secret;
        self->m_username = oauth::formValue(answer, "screen_name").value_or("");
        if (auto delegate = self->m_delegate.lock())
            delegate->storeCachedTwitterOAuthData(result.body, *self->m_username);
        done(self->m_username);
    });
    if (!call) {
        KW_LOG("No address for the microblog service (setting %@)", baseURLSetting);
        done(std::nullopt);
        return;
    }
    m_state->track(call);
}

bool MicroblogClient::isAuthorized()
{
    if (m_state->accessToken)
        return true;
    auto delegate = m_delegate.lock();
    if (!delegate)
        return false;
    auto cached = oauth::formDecode(delegate->cachedTwitterOAuthDataForUsername(m_username.value_or("")));
    auto token = oauth::formValue(cached, "oauth_token");
    auto secret = oauth::formValue(cached, "oauth_token_secret");
    if (!token || token->empty() || !secret)
        return false;
    m_state->accessToken = *token;
    m_state->accessTokenSecret = *secret;
    if (auto name = oauth::formValue(cached, "screen_name"))
        m_username = *name;
    return true;
}

std::string MicroblogClient::sendUpdate(const std::string& text)
{
    if (!isAuthorized()) {
        KW_LOG("Cannot send an update without signing in");
        if (auto delegate = m_delegate.lock())
            delegate->requestFailed("", "Not signed in.");
        return {};
    }
    // Unique in the run, not only in this client: a share screen may make a new client per sign-in.
    static std::uint64_t lastUpdate = 0;
    std::string identifier = "update-" + std::to_string(++lastUpdate);
    oauth::Request signing;
    signing.consumerKey = m_state->consumerKey;
    signing.consumerSecret = m_state->consumerSecret;
    signing.tokenSecret = m_state->accessTokenSecret;
    signing.oauthParameters = { { "oauth_token", *m_state->accessToken } };
    signing.formParameters = { { "status", text } };
    auto self = shared_from_this();
    auto call = startSignedPost("/1/statuses/update.xml", signing, maximumUpdateAnswerBytes, [self, identifier](const HTTPCallResult& result) {
        auto delegate = self->m_delegate.lock();
        if (result.succeeded()) {
            if (delegate)
                delegate->requestSucceeded(identifier);
            return;
        }
        KW_LOG_AT(self.get(), "Update %@ failed: %@", identifier, failureText(result));
        if (delegate)
            delegate->requestFailed(identifier, failureText(result));
    });
    if (!call) {
        KW_LOG("No address for the microblog service (setting %@)", baseURLSetting);
        if (auto delegate = m_delegate.lock())
            delegate->requestFailed(identifier, "The service has no address.");
        return identifier;
    }
    m_state->track(call);
    return identifier;
}

void MicroblogClient::endUserSession()
{
    m_state->requestToken.reset();
    m_state->requestTokenSecret.clear();
    m_state->tokenWaiters.clear();
}

void MicroblogClient::closeAllConnections()
{
    // Cancelled calls say nothing more: their completions are dropped.
    auto calls = std::move(m_state->calls);
    m_state->calls.clear();
    for (auto& weak : calls) {
        if (auto call = weak.lock())
            call->cancel();
    }
    m_state->tokenWaiters.clear();
}

void MicroblogClient::clearAccessToken()
{
    m_state->accessToken.reset();
    m_state->accessTokenSecret.clear();
    m_username.reset();
}

} // namespace kw
