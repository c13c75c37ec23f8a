#include "platform/social/TwitterClient.h"

#include "support/Screen.h"
#include "support/TestHTTPServer.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/social/TwitterSignInViewController.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace kw;
using namespace std::chrono_literals;

namespace {

constexpr const char* consumerKey = "xvz1evFS4wEEPTGEFPHBog";
constexpr const char* consumerSecret = "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7k";
constexpr const char* requestToken = "NPcudxy0yU5T3tBzho7iCotZ3cnetKwcTIRlX0iwRl0";
constexpr const char* requestTokenSecret = "veNRnAWe6inFuo8o2u8SLLZLjolYDmDP7SzL0YfYI";
constexpr const char* verifier = "uw7NjWHT6OJ1MpJOXsHfNxoAhPKpgI8BlYDhxEjIBY";
constexpr const char* accessToken = "7588892-kagSNqWge8gB1WwE3plnFsJHAZVfxWD7Vb57p0b4";
constexpr const char* accessTokenSecret = "PbKfYqSryyeKDWz4ebtY3o5ogNLG11WJuZBc9fQrQo";
constexpr const char* accessAnswer = "oauth_token=7588892-kagSNqWge8gB1WwE3plnFsJHAZVfxWD7Vb57p0b4&"
                                     "oauth_token_secret=PbKfYqSryyeKDWz4ebtY3o5ogNLG11WJuZBc9fQrQo&user_id=7588892&screen_name=kite_fan";

// The test's own reading of the protocol, kept apart from the client's code.
std::string encode(const std::string& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string decode(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::multimap<std::string, std::string> formFields(const std::string& text)
{
    std::multimap<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('&', start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::size_t equals = part.find('=');
        if (!part.empty())
            fields.emplace(decode(part.substr(0, equals)), equals == std::string::npos ? "" : decode(part.substr(equals + 1)));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return fields;
}

// The name="value" pairs of an Authorization: OAuth header, decoded.
std::map<std::string, std::string> authorizationFields(const std::string& header)
{
    std::map<std::string, std::string> fields;
    if (header.rfind("OAuth ", 0) != 0)
        return fields;
    std::size_t position = 6;
    while (position < header.size()) {
        std::size_t equals = header.find("=\"", position);
        std::size_t close = header.find('"', equals + 2);
        if (equals == std::string::npos || close == std::string::npos)
            break;
        std::string name = header.substr(position, equals - position);
        name.erase(0, name.find_first_not_of(" ,"));
        fields[decode(name)] = decode(header.substr(equals + 2, close - equals - 2));
        position = close + 1;
    }
    return fields;
}

std::string hmacSHA1Base64(const std::string& key, const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    unsigned char base64[64] = {};
    EVP_EncodeBlock(base64, digest, static_cast<int>(length));
    return reinterpret_cast<char*>(base64);
}

// The microblog service: request token, sign-in page, access token and status updates, each
// refused with 401 unless signed with the right secrets.
class MicroblogService {
public:
    MicroblogService()
        : server([this](const test::TestHTTPServer::Request& request, test::TestHTTPServer::Connection& connection) { answer(request, connection); })
    {
    }

    std::string base() const { return server.url(""); }

    struct Seen {
        std::string path;
        std::map<std::string, std::string> oauth;
        std::multimap<std::string, std::string> form;
        bool signatureValid = false;
    };
    std::vector<Seen> seen() const
    {
        std::lock_guard lock(mutex);
        return m_seen;
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> paths;
        for (auto& request : seen())
            paths.push_back(request.path);
        return paths;
    }

    // What an update answers with.
    std::atomic<int> updateStatus { 200 };
    std::atomic<bool> confirmCallback { true };

private:
    void answer(const test::TestHTTPServer::Request& request, test::TestHTTPServer::Connection& connection)
    {
        Seen seenRequest;
        seenRequest.path = request.target.substr(0, request.target.find('?'));
        seenRequest.oauth = authorizationFields(request.header("Authorization"));
        seenRequest.form = formFields(request.body);

        // Which token signed, and so which secret completes the key.
        std::string token = seenRequest.oauth.count("oauth_token") ? seenRequest.oauth["oauth_token"] : "";
        std::string tokenSecret = token == requestToken ? requestTokenSecret : token == accessToken ? accessTokenSecret : "";
        std::vector<std::string> pairs;
        for (auto& [name, value] : seenRequest.oauth) {
            if (name != "oauth_signature")
                pairs.push_back(encode(name) + "=" + encode(value));
        }
        for (auto& [name, value] : seenRequest.form)
            pairs.push_back(encode(name) + "=" + encode(value));
        std::sort(pairs.begin(), pairs.end());
        std::string joined;
        for (auto& pair : pairs)
            joined += (joined.empty() ? "" : "&") + pair;
        std::string baseString = request.method + "&" + encode(base() + seenRequest.path) + "&" + encode(joined);
        std::string expected = hmacSHA1Base64(encode(consumerSecret) + "&" + encode(tokenSecret), baseString);
        seenRequest.signatureValid = seenRequest.oauth["oauth_signature"] == expected && seenRequest.oauth["oauth_consumer_key"] == consumerKey
            && seenRequest.oauth["oauth_signature_method"] == "HMAC-SHA1" && !seenRequest.oauth["oauth_nonce"].empty();
        {
            std::lock_guard lock(mutex);
            m_seen.push_back(seenRequest);
        }

        if (request.method != "POST" || !seenRequest.signatureValid) {
            connection.respond(401, "Failed to validate oauth signature and token", "text/plain");
            return;
        }
        auto& oauth = seenRequest.oauth;
        if (seenRequest.path == "/oauth/request_token" && oauth["oauth_callback"] == TwitterClient::callbackURL && token.empty()) {
            connection.respond(200,
                               std::string("oauth_token=") + requestToken + "&oauth_token_secret=" + requestTokenSecret
                                   + "&oauth_callback_confirmed=" + (confirmCallback ? "true" : "false"),
                               "text/html");
        } else if (seenRequest.path == "/oauth/access_token" && token == requestToken && oauth["oauth_verifier"] == verifier) {
            connection.respond(200, accessAnswer, "text/html");
        } else if (seenRequest.path == "/1/statuses/update.xml" && token == accessToken && seenRequest.form.count("status")) {
            connection.respond(updateStatus, "<status><id>1</id></status>", "application/xml");
        } else {
            connection.respond(401, "Invalid request", "text/plain");
        }
    }

    mutable std::mutex mutex;
    std::vector<Seen> m_seen;
    test::TestHTTPServer server;
};

// The share screen's side: keeps the authorisation data and hears every callback.
class Owner : public TwitterClientDelegate, public TwitterSignInDelegate {
public:
    std::string authData;
    std::vector<std::string> events;

    std::string cachedTwitterOAuthDataForUsername(const std::string&) override { return authData; }
    void storeCachedTwitterOAuthData(const std::string& data, const std::string& username) override
    {
        authData = data;
        events.push_back("stored for " + username);
    }
    void requestSucceeded(const std::string& identifier) override { events.push_back("succeeded " + identifier); }
    void requestFailed(const std::string& identifier, const std::string&) override { events.push_back("failed " + identifier); }
    void authenticatedWithUsername(const std::string& username) override { events.push_back("authenticated " + username); }
    void authenticationFailed() override { events.push_back("authentication failed"); }
    void authenticationCanceled() override { events.push_back("authentication canceled"); }

    bool heard(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

class TwitterClientTest : public ::testing::Test {
protected:
    TwitterClientTest()
    {
        pointAt(service.base());
        screen->window()->setRootViewController(root);
        screen->settle();
    }
    ~TwitterClientTest() override { unsetenv("KITEWING_SERVICE_TWITTER_URL"); }

    void pointAt(const std::string& base) { setenv("KITEWING_SERVICE_TWITTER_URL", base.c_str(), 1); }

    std::shared_ptr<TwitterClient> makeClient(const char* secret = consumerSecret)
    {
        auto client = TwitterClient::create(owner);
        client->setConsumerKey(consumerKey);
        client->setConsumerSecret(secret);
        return client;
    }

    bool runUntil(const std::function<bool()>& condition) { return screen.mainLoop().runUntil(condition, 10s); }
    bool waitFor(const std::string& event)
    {
        return runUntil([&] { return owner->heard(event); });
    }

    // The sign-in screen presented as the share screen does, its page loaded from the service.
    std::shared_ptr<TwitterSignInViewController> presentSignIn(TwitterClient& client)
    {
        client.requestRequestToken();
        auto signIn = std::dynamic_pointer_cast<TwitterSignInViewController>(client.signInScreen(owner));
        if (!signIn)
            return nullptr;
        root->presentModalViewController(signIn, true);
        screen->wait(0.5);
        return signIn;
    }

    static HeadlessWebView& engine(TwitterSignInViewController& signIn) { return static_cast<HeadlessWebView&>(signIn.webView()->backend()); }

    std::string authorizeAddress() const { return service.base() + "/oauth/authorize?oauth_token=" + requestToken; }

    test::Screen screen;
    MicroblogService service;
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
};

TEST_F(TwitterClientTest, SignsInThroughTheServicePageThenPostsSignedUpdates)
{
    auto client = makeClient();
    EXPECT_FALSE(client->isAuthorized());
    auto signIn = presentSignIn(*client);
    ASSERT_TRUE(signIn);
    EXPECT_EQ(root->modalViewController(), signIn);
    EXPECT_EQ(signIn->navigationBar()->titleText(), "Sign in");
    EXPECT_TRUE(signIn->spinner()->isAnimating()) << "turns while the request token is fetched";
    screen->writePNG(testing::TempDir() + "twitter-sign-in-waiting.png");

    auto& page = engine(*signIn);
    ASSERT_TRUE(runUntil([&] { return !page.loads().empty(); }));
    EXPECT_EQ(page.loads().back().url, authorizeAddress());
    page.finishLoad();
    EXPECT_FALSE(signIn->spinner()->isAnimating());

    // The service's page sends the browser to the callback address: the view must not go there.
    EXPECT_FALSE(page.navigate(std::string(TwitterClient::callbackURL) + "?oauth_token=" + requestToken + "&oauth_verifier=" + verifier,
                               WebViewNavigationType::LinkClicked));
    ASSERT_TRUE(waitFor("authenticated kite_fan"));
    EXPECT_EQ(owner->events, (std::vector<std::string> { "stored for kite_fan", "authenticated kite_fan" }));
    EXPECT_EQ(owner->authData, accessAnswer);
    EXPECT_EQ(client->username(), "kite_fan");
    EXPECT_TRUE(client->isAuthorized());
    screen->wait(0.5);
    EXPECT_FALSE(root->modalViewController()) << "the sign-in screen dismisses itself";
    EXPECT_EQ(service.paths(), (std::vector<std::string> { "/oauth/request_token", "/oauth/access_token" }));

    const std::string text = "Caf\xC3\xA9 & cr\xC3\xA8me: 1+1=2 100% \xF0\x9F\x98\x80 http://t.co/x?a=b&c=d";
    std::string identifier = client->sendUpdate(text);
    EXPECT_FALSE(identifier.empty());
    ASSERT_TRUE(waitFor("succeeded " + identifier));
    auto update = service.seen().back();
    EXPECT_EQ(update.path, "/1/statuses/update.xml");
    EXPECT_TRUE(update.signatureValid);
    ASSERT_EQ(update.form.count("status"), 1u);
    EXPECT_EQ(update.form.find("status")->second, text);
    for (auto& request : service.seen())
        EXPECT_TRUE(request.signatureValid) << request.path;
}

TEST_F(TwitterClientTest, StoredAuthorisationNeedsNoSignIn)
{
    owner->authData = accessAnswer;
    auto client = makeClient();
    EXPECT_TRUE(client->isAuthorized());
    client->requestRequestToken();
    EXPECT_FALSE(client->signInScreen(owner));
    std::string identifier = client->sendUpdate("hello");
    ASSERT_TRUE(waitFor("succeeded " + identifier));
    EXPECT_EQ(service.paths(), (std::vector<std::string> { "/1/statuses/update.xml" })) << "no token requests";

    // Data that holds no token is no authorisation.
    for (const char* stored : { "", "ab", "oauth_token=&oauth_token_secret=x", "garbage" }) {
        owner->authData = stored;
        EXPECT_FALSE(makeClient()->isAuthorized()) << stored;
    }
}

TEST_F(TwitterClientTest, RefusedAndFailedUpdatesReachRequestFailed)
{
    owner->authData = accessAnswer;
    struct Case {
        const char* what;
        int status;
        const char* secret;
    } cases[] = {
        { "accepted", 200, consumerSecret },
        { "server error", 500, consumerSecret },
        { "refused", 403, consumerSecret },
        { "wrong consumer secret", 200, "not-the-secret" },
    };
    for (auto& c : cases) {
        owner->events.clear();
        service.updateStatus = c.status;
        auto client = makeClient(c.secret);
        std::string identifier = client->sendUpdate("status");
        bool ok = c.status == 200 && c.secret == consumerSecret;
        EXPECT_TRUE(waitFor((ok ? "succeeded " : "failed ") + identifier)) << c.what;
        EXPECT_FALSE(owner->heard((ok ? "failed " : "succeeded ") + identifier)) << c.what;
    }

    pointAt([] {
        test::TestHTTPServer gone([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection&) {});
        return gone.url("");
    }());
    auto client = makeClient();
    std::string identifier = client->sendUpdate("status");
    EXPECT_TRUE(waitFor("failed " + identifier)) << "dead server";
}

TEST_F(TwitterClientTest, UpdateWithoutAuthorisationFailsAtOnce)
{
    auto client = makeClient();
    EXPECT_EQ(client->sendUpdate("hello"), "");
    EXPECT_EQ(owner->events, (std::vector<std::string> { "failed " }));
    EXPECT_TRUE(service.paths().empty());
}

TEST_F(TwitterClientTest, WrongConsumerSecretFailsTheSignIn)
{
    auto client = makeClient("not-the-secret");
    auto signIn = presentSignIn(*client);
    ASSERT_TRUE(signIn);
    ASSERT_TRUE(waitFor("authentication failed"));
    EXPECT_TRUE(engine(*signIn).loads().empty()) << "no page without a token";
    EXPECT_FALSE(signIn->spinner()->isAnimating());
    screen->wait(0.5);
    EXPECT_FALSE(root->modalViewController());
    EXPECT_EQ(owner->authData, "");
}

TEST_F(TwitterClientTest, UnconfirmedCallbackOrNoServiceAddressFailsTheSignIn)
{
    service.confirmCallback = false;
    auto client = makeClient();
    ASSERT_TRUE(presentSignIn(*client));
    EXPECT_TRUE(waitFor("authentication failed"));

    screen->wait(0.5);
    owner->events.clear();
    pointAt("");
    auto unconfigured = makeClient();
    ASSERT_TRUE(presentSignIn(*unconfigured));
    EXPECT_TRUE(waitFor("authentication failed"));
}

// Every way a sign-in ends without an access token: the user cancels, the user refuses on the
// service's page, a callback with a token this client never asked for, a refused verifier.
TEST_F(TwitterClientTest, SignInEndingsWithoutAccess)
{
    struct Case {
        const char* what;
        std::string callback; // empty: tap Cancel
        const char* event;
        bool tradesVerifier;
    } cases[] = {
        { "cancel", "", "authentication canceled", false },
        { "denied", std::string(TwitterClient::callbackURL) + "?denied=" + requestToken, "authentication failed", false },
        { "someone else's token", std::string(TwitterClient::callbackURL) + "?oauth_token=forged&oauth_verifier=" + verifier,
          "authentication failed", false },
        { "wrong verifier", std::string(TwitterClient::callbackURL) + "?oauth_token=" + requestToken + "&oauth_verifier=guess",
          "authentication failed", true },
        { "no verifier", std::string(TwitterClient::callbackURL) + "?oauth_token=" + requestToken, "authentication failed", false },
    };
    for (auto& c : cases) {
        owner->events.clear();
        auto client = makeClient();
        auto before = service.seen().size();
        auto signIn = presentSignIn(*client);
        ASSERT_TRUE(signIn) << c.what;
        auto& page = engine(*signIn);
        ASSERT_TRUE(runUntil([&] { return !page.loads().empty(); })) << c.what;
        if (c.callback.empty()) {
            auto cancelButton = signIn->navigationBar()->leftItemView();
            ASSERT_TRUE(cancelButton) << c.what;
            screen->tap(cancelButton->convertPointTo(cancelButton->bounds().center(), nullptr));
        } else {
            EXPECT_FALSE(page.navigate(c.callback, WebViewNavigationType::Other)) << c.what;
        }
        ASSERT_TRUE(waitFor(c.event)) << c.what;
        EXPECT_EQ(owner->events.size(), 1u) << c.what;
        EXPECT_EQ(owner->authData, "") << c.what;
        EXPECT_FALSE(client->isAuthorized()) << c.what;
        screen->wait(0.5);
        EXPECT_FALSE(root->modalViewController()) << c.what;
        auto seen = service.seen();
        bool traded = std::any_of(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end(),
                                  [](auto& request) { return request.path == "/oauth/access_token"; });
        EXPECT_EQ(traded, c.tradesVerifier) << c.what;
    }
}

TEST_F(TwitterClientTest, OrdinaryPagesOfTheSignInLoad)
{
    auto client = makeClient();
    auto signIn = presentSignIn(*client);
    ASSERT_TRUE(signIn);
    auto& page = engine(*signIn);
    ASSERT_TRUE(runUntil([&] { return !page.loads().empty(); }));
    EXPECT_TRUE(page.navigate(service.base() + "/login?next=authorize", WebViewNavigationType::FormSubmitted));
    EXPECT_TRUE(page.navigate("kitewing-oauth://twitterx?oauth_token=a", WebViewNavigationType::Other)) << "not our callback";
    EXPECT_TRUE(owner->events.empty());
}

TEST_F(TwitterClientTest, SigningOutForgetsTheTokenAndStopsWhatIsUnderWay)
{
    owner->authData = accessAnswer;
    auto client = makeClient();
    ASSERT_TRUE(client->isAuthorized());
    EXPECT_EQ(client->username(), "kite_fan");

    // An update under way when the user signs out is dropped without a word.
    service.updateStatus = 200;
    std::string identifier = client->sendUpdate("going out");
    client->endUserSession();
    client->closeAllConnections();
    client->clearAccessToken();
    owner->authData.clear();
    screen.mainLoop().runUntil([] { return false; }, 300ms);
    EXPECT_FALSE(owner->heard("succeeded " + identifier));
    EXPECT_FALSE(owner->heard("failed " + identifier));
    EXPECT_FALSE(client->username());
    EXPECT_FALSE(client->isAuthorized());
    EXPECT_TRUE(client->signInScreen(owner)) << "signed out, the sign-in screen is offered again";
}

TEST_F(TwitterClientTest, ClientLivesUntilItsAnswerArrives)
{
    owner->authData = accessAnswer;
    std::string identifier = makeClient()->sendUpdate("fire and forget");
    EXPECT_TRUE(waitFor("succeeded " + identifier));
}

} // namespace
