/*
 * Drives the microblog client and its sign-in screen end to end against a local test service,
 * reached through the KITEWING_SERVICE_TWITTER_URL environment variable. The fixture builds a test
 * screen, the service and an Owner that acts as both delegates and records each callback as a
 * string, so tests can compare callbacks by order and content. A usual path: makeClient sets the
 * consumer key and secret, presentSignIn asks for a request token and presents the sign-in
 * controller modally, the test watches the headless web view's loads and feeds it navigations to
 * the callback address, then runs the main loop until an expected event appears. The service
 * records each request it sees with its path, form and whether its signature checked out.
 */
#include "services/social/MicroblogClient.h"

#include "platform/foundation/Log.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/ViewController.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/core/Window.h"
#include "screens/share/MicroblogSignInViewController.h"
#include "support/Screen.h"
#include "support/SocialServices.h"
#include "support/StrangeAddresses.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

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

using namespace test::social::microblog;
using test::social::MicroblogService;

// The share screen's side: keeps the authorisation data and hears every callback.
class Owner : public MicroblogClientDelegate, public MicroblogSignInDelegate {
public:
    // What the client reads as cached authorisation and what a store overwrites; tests preload it
    // with accessAnswer to start already authorised.
    std::string authData;
    std::vector<std::string> events;

    // The username is ignored: the same data comes back for any name.
    std::string cachedTwitterOAuthDataForUsername(const std::string&) override { return authData; }
    void storeCachedTwitterOAuthData(const std::string& data, const std::string& username) override
    {
        authData = data;
        events.push_back("stored for " + username);
    }
    void requestSucceeded(const std::string& identifier) override { events.push_back("succeeded " + identifier); }
    // The reason is dropped; an empty identifier leaves the event as "failed " alone.
    void requestFailed(const std::string& identifier, const std::string&) override { events.push_back("failed " + identifier); }
    void authenticatedWithUsername(const std::string& username) override { events.push_back("authenticated " + username); }
    void authenticationFailed() override { events.push_back("authentication failed"); }
    void authenticationCanceled() override { events.push_back("authentication canceled"); }

    // Exact string match over everything recorded so far.
    bool heard(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

class MicroblogClientTest : public ::testing::Test {
protected:
    // The address is set before any client exists, and the root controller is placed in the window
    // and settled so that it can present the sign-in screen modally.
    MicroblogClientTest()
    {
        pointAt(service.base());
        screen->window()->setRootViewController(root);
        screen->settle();
    }
    // Keeps the address from leaking into later tests.
    ~MicroblogClientTest() override { unsetenv("KITEWING_SERVICE_TWITTER_URL"); }

    void pointAt(const std::string& base) { setenv("KITEWING_SERVICE_TWITTER_URL", base.c_str(), 1); }

    // The default secret matches the service's; a different one makes every signature fail there.
    std::shared_ptr<MicroblogClient> makeClient(const char* secret = consumerSecret)
    {
        auto client = MicroblogClient::create(owner);
        client->setConsumerKey(consumerKey);
        client->setConsumerSecret(secret);
        return client;
    }

    // Pumps the screen's main loop until the condition holds or ten seconds pass; true means the
    // condition was met.
    bool runUntil(const std::function<bool()>& condition) { return screen.mainLoop().runUntil(condition, 10s); }
    bool waitFor(const std::string& event)
    {
        return runUntil([&] { return owner->heard(event); });
    }

    // The sign-in screen presented as the share screen does, its page loaded from the service.
    std::shared_ptr<MicroblogSignInViewController> presentSignIn(MicroblogClient& client)
    {
        // The token is asked for before the controller is made, so the controller first shows a
        // fetch under way. forClient gives null for an authorised client, and then nothing is
        // presented.
        client.requestRequestToken();
        auto signIn = MicroblogSignInViewController::forClient(client.shared_from_this(), owner);
        if (!signIn)
            return nullptr;
        root->presentModalViewController(signIn, true);
        // Gives the animated presentation time to run before the test inspects it.
        screen->wait(0.5);
        return signIn;
    }

    // In these tests the web view's backend is the headless engine, which records loads and
    // accepts navigations fed to it.
    static HeadlessWebView& engine(MicroblogSignInViewController& signIn) { return static_cast<HeadlessWebView&>(signIn.webView()->backend()); }

    std::string authorizeAddress() const { return service.authorizeAddress(); }

    test::Screen screen;
    MicroblogService service;
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
};

TEST_F(MicroblogClientTest, SignsInThroughTheServicePageThenPostsSignedUpdates)
{
    auto client = makeClient();
    EXPECT_FALSE(client->isAuthorized());
    auto signIn = presentSignIn(*client);
    ASSERT_TRUE(signIn);
    EXPECT_EQ(root->modalViewController(), signIn);
    EXPECT_EQ(signIn->navigationBar()->titleText(), "Sign in");
    // The spinner is checked before the token answer is handled by the main loop.
    EXPECT_TRUE(signIn->spinner()->isAnimating()) << "turns while the request token is fetched";
    screen->writePNG(testing::TempDir() + "twitter-sign-in-waiting.png");

    auto& page = engine(*signIn);
    // The page load starts only after the request token has arrived, hence the wait.
    ASSERT_TRUE(runUntil([&] { return !page.loads().empty(); }));
    EXPECT_EQ(page.loads().back().url, authorizeAddress());
    // Ending the load stops the spinner.
    page.finishLoad();
    EXPECT_FALSE(signIn->spinner()->isAnimating());

    // The service's page sends the browser to the callback address: the view must not go there.
    EXPECT_FALSE(page.navigate(std::string(MicroblogClient::callbackURL) + "?oauth_token=" + requestToken + "&oauth_verifier=" + verifier,
                               WebViewNavigationType::LinkClicked));
    ASSERT_TRUE(waitFor("authenticated kite_fan"));
    // The authorisation is stored before the authenticated callback, and nothing else is reported.
    EXPECT_EQ(owner->events, (std::vector<std::string> { "stored for kite_fan", "authenticated kite_fan" }));
    EXPECT_EQ(owner->authData, accessAnswer);
    EXPECT_EQ(client->username(), "kite_fan");
    EXPECT_TRUE(client->isAuthorized());
    screen->wait(0.5);
    EXPECT_FALSE(root->modalViewController()) << "the sign-in screen dismisses itself";
    // One request token and one access token request, nothing more.
    EXPECT_EQ(service.paths(), (std::vector<std::string> { "/oauth/request_token", "/oauth/access_token" }));

    // Non-ASCII text, a four-byte character, and &, +, =, % and a query string all have to survive
    // form encoding and signing.
    const std::string text = "Caf\xC3\xA9 & cr\xC3\xA8me: 1+1=2 100% \xF0\x9F\x98\x80 http://t.co/x?a=b&c=d";
    std::string identifier = client->sendUpdate(text);
    EXPECT_FALSE(identifier.empty());
    ASSERT_TRUE(waitFor("succeeded " + identifier));
    auto update = service.seen().back();
    EXPECT_EQ(update.path, "/1/statuses/update.xml");
    EXPECT_TRUE(update.signatureValid);
    ASSERT_EQ(update.form.count("status"), 1u);
    // The service decodes the form back to exactly the text sent.
    EXPECT_EQ(update.form.find("status")->second, text);
    // The token requests were signed correctly too, not only the update.
    for (auto& request : service.seen())
        EXPECT_TRUE(request.signatureValid) << request.path;
}

TEST_F(MicroblogClientTest, StoredAuthorisationNeedsNoSignIn)
{
    owner->authData = accessAnswer;
    auto client = makeClient();
    EXPECT_TRUE(client->isAuthorized());
    // With stored authorisation this asks the service nothing, as the path list below shows.
    client->requestRequestToken();
    EXPECT_FALSE(MicroblogSignInViewController::forClient(client, owner));
    std::string identifier = client->sendUpdate("hello");
    ASSERT_TRUE(waitFor("succeeded " + identifier));
    EXPECT_EQ(service.paths(), (std::vector<std::string> { "/1/statuses/update.xml" })) << "no token requests";

    // Data that holds no token is no authorisation.
    for (const char* stored : { "", "ab", "oauth_token=&oauth_token_secret=x", "garbage" }) {
        owner->authData = stored;
        EXPECT_FALSE(makeClient()->isAuthorized()) << stored;
    }
}

TEST_F(MicroblogClientTest, RefusedAndFailedUpdatesReachRequestFailed)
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
        // Success needs both a 200 answer and the matching secret; every other case must end in
        // requestFailed.
        bool ok = c.status == 200 && c.secret == consumerSecret;
        EXPECT_TRUE(waitFor((ok ? "succeeded " : "failed ") + identifier)) << c.what;
        // Exactly one of the two outcomes reaches the owner.
        EXPECT_FALSE(owner->heard((ok ? "failed " : "succeeded ") + identifier)) << c.what;
    }

    // The server is made and destroyed inside the lambda, so the address returned belongs to a
    // server that is already gone.
    pointAt([] {
        test::TestHTTPServer gone([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection&) {});
        return gone.url("");
    }());
    auto client = makeClient();
    std::string identifier = client->sendUpdate("status");
    EXPECT_TRUE(waitFor("failed " + identifier)) << "dead server";
}

TEST_F(MicroblogClientTest, UpdateWithoutAuthorisationFailsAtOnce)
{
    auto client = makeClient();
    // The failure is reported at once with an empty identifier, and the service sees no request.
    EXPECT_EQ(client->sendUpdate("hello"), "");
    EXPECT_EQ(owner->events, (std::vector<std::string> { "failed " }));
    EXPECT_TRUE(service.paths().empty());
}

TEST_F(MicroblogClientTest, WrongConsumerSecretFailsTheSignIn)
{
    auto client = makeClient("not-the-secret");
    auto signIn = presentSignIn(*client);
    ASSERT_TRUE(signIn);
    ASSERT_TRUE(waitFor("authentication failed"));
    // Without a request token the web view never loads a page.
    EXPECT_TRUE(engine(*signIn).loads().empty()) << "no page without a token";
    EXPECT_FALSE(signIn->spinner()->isAnimating());
    screen->wait(0.5);
    EXPECT_FALSE(root->modalViewController());
    EXPECT_EQ(owner->authData, "");
}

TEST_F(MicroblogClientTest, UnconfirmedCallbackOrNoServiceAddressFailsTheSignIn)
{
    // The service answers the token request without confirming the callback.
    service.confirmCallback = false;
    LogCapture log;
    auto client = makeClient();
    ASSERT_TRUE(presentSignIn(*client));
    EXPECT_TRUE(waitFor("authentication failed"));
    // The answer is worth its line, but not the tokens it holds.
    EXPECT_TRUE(log.containsMessage("Request token answer without a usable token: oauth_token=[redacted]&oauth_token_secret=[redacted]"
                                    "&oauth_callback_confirmed=false"));
    // None of the secrets or tokens appear in any logged line.
    EXPECT_EQ(test::social::linesQuoting(log, { consumerKey, consumerSecret, requestToken, requestTokenSecret }), std::vector<std::string> {});

    screen->wait(0.5);
    owner->events.clear();
    // An empty service address also ends the sign-in in failure.
    pointAt("");
    auto unconfigured = makeClient();
    ASSERT_TRUE(presentSignIn(*unconfigured));
    EXPECT_TRUE(waitFor("authentication failed"));
}

// Each answer is held to what it carries: a token answer to 16 KB, an update's to 64 KB. Past
// that the call fails through the usual path, whatever the status.
TEST_F(MicroblogClientTest, AnswersPastTheirSizeFail)
{
    // Atomic because the server's handler reads the size while the test changes it between
    // requests.
    std::atomic<std::size_t> size { 0 };
    test::TestHTTPServer server([&](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(200, std::string(size.load(), 'x'), "text/html");
    });
    pointAt(server.url(""));
    LogCapture log;

    // One byte over the 16 KB limit for a token answer.
    size = 16 * 1024 + 1;
    auto client = makeClient();
    ASSERT_TRUE(presentSignIn(*client));
    EXPECT_TRUE(waitFor("authentication failed"));
    EXPECT_TRUE(log.containsMessage("Request token failed: The answer was larger than 16384 bytes."));
    screen->wait(0.5);

    owner->authData = accessAnswer;
    struct Case {
        std::size_t size;
        bool ok;
    } cases[] = { { 64 * 1024, true }, { 64 * 1024 + 1, false } };
    for (auto& c : cases) {
        size = c.size;
        std::string identifier = makeClient()->sendUpdate("status");
        EXPECT_TRUE(waitFor((c.ok ? "succeeded " : "failed ") + identifier)) << c.size;
        if (!c.ok) {
            EXPECT_TRUE(log.containsMessage("Update " + identifier + " failed: The answer was larger than 65536 bytes."));
        }
    }
}

// Every way a sign-in ends without an access token: the user cancels, the user refuses on the
// service's page, a callback with a token this client never asked for, a refused verifier.
TEST_F(MicroblogClientTest, SignInEndingsWithoutAccess)
{
    struct Case {
        const char* what;
        std::string callback; // empty: tap Cancel
        const char* event;
        // Whether this ending should still make the client call the access token address.
        bool tradesVerifier;
    } cases[] = {
        { "cancel", "", "authentication canceled", false },
        { "denied", std::string(MicroblogClient::callbackURL) + "?denied=" + requestToken, "authentication failed", false },
        { "someone else's token", std::string(MicroblogClient::callbackURL) + "?oauth_token=forged&oauth_verifier=" + verifier,
          "authentication failed", false },
        { "wrong verifier", std::string(MicroblogClient::callbackURL) + "?oauth_token=" + requestToken + "&oauth_verifier=guess",
          "authentication failed", true },
        { "no verifier", std::string(MicroblogClient::callbackURL) + "?oauth_token=" + requestToken, "authentication failed", false },
    };
    for (auto& c : cases) {
        owner->events.clear();
        auto client = makeClient();
        // Requests seen before this case are skipped, so only this case's requests are checked for
        // an access token call.
        auto before = service.seen().size();
        auto signIn = presentSignIn(*client);
        ASSERT_TRUE(signIn) << c.what;
        auto& page = engine(*signIn);
        ASSERT_TRUE(runUntil([&] { return !page.loads().empty(); })) << c.what;
        if (c.callback.empty()) {
            auto cancelButton = signIn->navigationBar()->leftItemView();
            ASSERT_TRUE(cancelButton) << c.what;
            // The tap point is the button's centre converted to window coordinates.
            screen->tap(cancelButton->convertPointTo(cancelButton->bounds().center(), nullptr));
        } else {
            EXPECT_FALSE(page.navigate(c.callback, WebViewNavigationType::Other)) << c.what;
        }
        ASSERT_TRUE(waitFor(c.event)) << c.what;
        // Each ending produces exactly one callback.
        EXPECT_EQ(owner->events.size(), 1u) << c.what;
        EXPECT_EQ(owner->authData, "") << c.what;
        EXPECT_FALSE(client->isAuthorized()) << c.what;
        screen->wait(0.5);
        EXPECT_FALSE(root->modalViewController()) << c.what;
        auto seen = service.seen();
        // The count is cast so that it can be added to the iterator.
        bool traded = std::any_of(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end(),
                                  [](auto& request) { return request.path == "/oauth/access_token"; });
        EXPECT_EQ(traded, c.tradesVerifier) << c.what;
    }
}

TEST_F(MicroblogClientTest, OrdinaryPagesOfTheSignInLoad)
{
    auto client = makeClient();
    auto signIn = presentSignIn(*client);
    ASSERT_TRUE(signIn);
    auto& page = engine(*signIn);
    ASSERT_TRUE(runUntil([&] { return !page.loads().empty(); }));
    // An ordinary form submission to the service's own pages is allowed to load.
    EXPECT_TRUE(page.navigate(service.base() + "/login?next=authorize", WebViewNavigationType::FormSubmitted));
    // Not our callback: not taken as one, and as a load it is no web page.
    EXPECT_FALSE(page.navigate("kitewing-oauth://twitterx?oauth_token=a", WebViewNavigationType::Other));
    EXPECT_TRUE(owner->events.empty());
    // The sign-in screen stays open after these navigations.
    EXPECT_FALSE(signIn->isFinished());
}

TEST_F(MicroblogClientTest, SigningOutForgetsTheTokenAndStopsWhatIsUnderWay)
{
    owner->authData = accessAnswer;
    auto client = makeClient();
    ASSERT_TRUE(client->isAuthorized());
    EXPECT_EQ(client->username(), "kite_fan");

    // An update under way when the user signs out is dropped without a word.
    service.updateStatus = 200;
    std::string identifier = client->sendUpdate("going out");
    // The same steps a sign-out takes, in order: end the session, close connections, clear the
    // token, forget the stored data.
    client->endUserSession();
    client->closeAllConnections();
    client->clearAccessToken();
    owner->authData.clear();
    // A condition that never holds runs the loop for the full 300 ms, giving a late answer time to
    // arrive.
    screen.mainLoop().runUntil([] { return false; }, 300ms);
    EXPECT_FALSE(owner->heard("succeeded " + identifier));
    EXPECT_FALSE(owner->heard("failed " + identifier));
    EXPECT_FALSE(client->username());
    EXPECT_FALSE(client->isAuthorized());
    // Once unauthorised, forClient returns a controller again.
    EXPECT_TRUE(MicroblogSignInViewController::forClient(client, owner)) << "signed out, the sign-in screen is offered again";
}

TEST_F(MicroblogClientTest, ClientLivesUntilItsAnswerArrives)
{
    owner->authData = accessAnswer;
    // The only reference to the client is a temporary, and the success still arrives, so the
    // client stays alive until its answer comes back.
    std::string identifier = makeClient()->sendUpdate("fire and forget");
    EXPECT_TRUE(waitFor("succeeded " + identifier));
}

// The service's sign-in page is a door like the app's own pages: it takes its callback, and it
// loads nothing but web pages, whatever the service's page asks for.
TEST_F(MicroblogClientTest, TheSignInPageLoadsOnlyWebPages)
{
    auto client = makeClient();
    auto signIn = presentSignIn(*client);
    ASSERT_TRUE(signIn);
    auto& page = engine(*signIn);
    ASSERT_TRUE(runUntil([&] { return !page.loads().empty(); }));
    page.finishLoad();
    // Each row says whether its address is a web page; navigate must give that answer for both
    // navigation types, and each load is finished before the next.
    for (auto& row : test::strangeAddresses()) {
        SCOPED_TRACE('"' + row.url + '"');
        for (auto type : {WebViewNavigationType::Other, WebViewNavigationType::LinkClicked}) {
            EXPECT_EQ(page.navigate(row.url, type), row.page);
            page.finishLoad();
        }
        // The alerts are copied first because dismissing one changes the visible list.
        for (auto& alert : std::vector(screen.alerts().visible()))
            alert->dismissWithClickedButtonIndex(0);
    }
    // None of these addresses reached the delegate.
    EXPECT_TRUE(owner->events.empty());
    EXPECT_FALSE(signIn->isFinished());
}

} // namespace
