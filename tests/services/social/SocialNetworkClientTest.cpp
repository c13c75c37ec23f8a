/*
 * Drives the social network client end to end against local HTTP servers and a headless web view:
 * signed REST calls and the ways they fail, the login and stream dialogs, saved and resumed
 * sessions, and logout. Each test points the client at a base address through an environment
 * variable, then makes sessions that report to one shared Recorder. It then turns the main loop
 * until the Recorder holds a load or a failure. A shown dialog is found as the last subview of the
 * screen's window. Its page's navigations are replayed through the headless engine, whose answer
 * says whether the page may go on to that address. The fixture moves the data folder to a
 * temporary one and resets user defaults around each test, so saved sessions are read and written
 * there.
 */
#include "screens/share/SocialNetworkDialog.h"
#include "screens/share/SocialNetworkLoginButton.h"
#include "services/social/SocialNetworkClient.h"

#include "platform/Platform.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/web/WebView.h"
#include "support/Screen.h"
#include "support/SocialServices.h"
#include "support/StrangeAddresses.h"
#include "support/TempFolder.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace kw;

namespace {

using namespace test::social::network;
using test::social::encode;
using test::social::fieldsOf;
using test::social::RestServer;

// Collects every session, request and dialog callback so tests can check counts and payloads after
// the loop has run. One instance serves all cases of a test, so tests clear the vectors they check
// before each case, and the counters add up across cases.
class Recorder final : public SocialNetworkSessionDelegate, public SocialNetworkRequestDelegate, public SocialNetworkDialogDelegate {
public:
    void sessionDidLogin(SocialNetworkSession& session) override { logins.push_back(session.uid()); }
    void sessionDidLogout(SocialNetworkSession&) override { ++logouts; }
    void requestDidLoad(SocialNetworkRequest& request, const nlohmann::json& result) override
    {
        loaded.push_back(result);
        // Stores the request's "name" parameter next to each result, or an empty string when it
        // has none, so a test can tie an answer to the call that asked for it. at() is reached
        // only after count() has found the key.
        loadedNames.push_back(request.params().count("name") ? request.params().at("name") : "");
    }
    void requestDidFail(SocialNetworkRequest&, const std::string& error) override { failures.push_back(error); }
    void dialogDidSucceed(SocialNetworkDialog&) override { ++succeeded; }
    void dialogDidCancel(SocialNetworkDialog&) override { ++cancelled; }

    std::vector<std::int64_t> logins;
    int logouts = 0;
    std::vector<nlohmann::json> loaded;
    std::vector<std::string> loadedNames;
    std::vector<std::string> failures;
    int succeeded = 0;
    int cancelled = 0;
};

using test::social::findWebView;

class SocialNetworkClientTest : public ::testing::Test {
protected:
    // Keeps the current data folder so the destructor can put it back. User defaults are reset
    // after the folder moves, so whatever they read or write from then on belongs to the temporary
    // folder.
    SocialNetworkClientTest()
        : m_previousDataFolder(Paths::dataFolder())
    {
        Paths::setDataFolder(m_data.path());
        UserDefaults::resetStandardUserDefaults();
    }
    // Unsetting the base address keeps a later test that never calls pointAt from reaching this
    // test's server. The folder is restored last, after the defaults have been let go.
    ~SocialNetworkClientTest() override
    {
        unsetenv("KITEWING_SERVICE_FACEBOOK_URL");
        UserDefaults::resetStandardUserDefaults();
        Paths::setDataFolder(m_previousDataFolder);
    }

    // The overwrite flag of 1 replaces any earlier base, so tests that loop over servers can
    // switch the address for each case.
    void pointAt(const std::string& base) { setenv("KITEWING_SERVICE_FACEBOOK_URL", base.c_str(), 1); }

    // Every session made here reports to the shared recorder, under the test application's key and
    // secret.
    std::shared_ptr<SocialNetworkSession> makeSession() { return SocialNetworkSession::sessionForApplication(apiKey, apiSecret, recorder); }

    // The web view of the dialog shown over the window, if any.
    std::shared_ptr<WebView> dialogWebView()
    {
        // The dialog is taken to be the last subview added to the window. An empty window means no
        // dialog is shown, which gives nullptr.
        const auto& subviews = m_screen->window()->subviews();
        return subviews.empty() ? nullptr : findWebView(subviews.back());
    }
    // The cast holds only because tests run on the headless platform, where each web view's
    // backend is a HeadlessWebView.
    HeadlessWebView& engine(const std::shared_ptr<WebView>& web) { return static_cast<HeadlessWebView&>(web->backend()); }

    // Sends the dialog's page to `url` as the page itself would, then lets the loop turn.
    bool pageNavigates(const std::shared_ptr<WebView>& web, const std::string& url)
    {
        // True means the web view lets the page go on to the address; false means the dialog took
        // the address itself, as it does with fbconnect: hand-overs. Running the loop until idle
        // lets the dialog close and call its delegates before the test asserts.
        bool allowed = engine(web).navigate(url, WebViewNavigationType::Other);
        m_screen.loop().runUntilIdle();
        return allowed;
    }

    // Puts the URL-encoded session JSON into the query of the success address, which is the form
    // in which the login page hands a session over.
    std::string sessionQuery(const std::string& json) { return "fbconnect://success?session=" + encode(json); }

    // Declared before the other members, so the folder exists before the constructor body points
    // the data folder at it.
    test::TempFolder m_data;
    std::filesystem::path m_previousDataFolder;
    test::Screen m_screen;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(SocialNetworkClientTest, SignedRequestsReachTheServiceAndReportItsAnswer)
{
    // The server checks signatures with the same secret the session begins with, so both calls
    // pass signing.
    RestServer rest("session-secret");
    pointAt(rest.server().url(""));
    auto session = makeSession();
    // An expiry of 0 means the session never expires, as the resume test shows.
    session->begin(1234567890123LL, "session-key", "session-secret", 0);

    struct Case {
        const char* what;
        std::map<std::string, std::string> params;
    };
    // Values with the characters that end a form field when left unescaped.
    for (const Case& c : { Case { "plain query", { { "query", "SELECT first_name FROM user WHERE uid = 1234567890123" }, { "name", "user_query" } } },
                           Case { "awkward values", { { "query", "a&b=c+d %20 \"é\"" }, { "name", "user_query" } } } }) {
        // The second case's value holds '&', '=', '+', "%20", quotes and a non-ASCII letter. The
        // body check below proves it arrives unchanged after form decoding.
        SCOPED_TRACE(c.what);
        recorder->loaded.clear();
        SocialNetworkRequest::requestWithDelegate(session, recorder)->call("facebook.fql.query", c.params);
        // Waits for either callback, so that a failure is reported with its message instead of the
        // wait running on.
        ASSERT_TRUE(m_screen.mainLoop().runUntil([&] { return !recorder->loaded.empty() || !recorder->failures.empty(); }));
        ASSERT_TRUE(recorder->failures.empty()) << recorder->failures.front();
        EXPECT_EQ(recorder->loaded.front(), nlohmann::json::parse(R"([{"first_name":"Ada"}])"));
        EXPECT_EQ(recorder->loadedNames.front(), "user_query");
    }
    auto requests = rest.server().requests();
    ASSERT_EQ(requests.size(), 2u);
    // Each case sends exactly one request, in order, so requests[1] is the awkward-values call.
    auto fields = fieldsOf(requests[1].body);
    EXPECT_EQ(fields["query"], "a&b=c+d %20 \"é\"");
    EXPECT_EQ(fields["session_key"], "session-key");
    EXPECT_EQ(fields["ss"], "1");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
    // Call ids only grow.
    EXPECT_LT(std::stoll(fieldsOf(requests[0].body)["call_id"]), std::stoll(fields["call_id"]));
}

TEST_F(SocialNetworkClientTest, RefusedAndBrokenAnswersAreFailures)
{
    struct Case {
        const char* what;
        std::string secretTheServerKnows;
        const char* method;
        const char* errorPart;
    };
    // In "wrong signature" the server knows a different secret from the one the session signs
    // with, so it refuses with code 104. In "unknown method" signing passes, but the server has no
    // such method.
    for (const Case& c : { Case { "wrong signature", "another-secret", "facebook.fql.query", "Incorrect signature (104)" },
                           Case { "unknown method", "session-secret", "facebook.no.such", "Unknown method (3)" } }) {
        SCOPED_TRACE(c.what);
        RestServer rest(c.secretTheServerKnows);
        pointAt(rest.server().url(""));
        auto session = makeSession();
        session->begin(42, "session-key", "session-secret", 0);
        recorder->failures.clear();
        SocialNetworkRequest::requestWithDelegate(session, recorder)->call(c.method, { { "name", "user_query" } });
        ASSERT_TRUE(m_screen.mainLoop().runUntil([&] { return !recorder->loaded.empty() || !recorder->failures.empty(); }));
        EXPECT_TRUE(recorder->loaded.empty());
        ASSERT_EQ(recorder->failures.size(), 1u);
        EXPECT_NE(recorder->failures.front().find(c.errorPart), std::string::npos) << recorder->failures.front();
    }

    // Not JSON at all, and nobody listening.
    test::TestHTTPServer garbage([](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(500, "<html>oops</html>", "text/html");
    });
    // The first base answers 500 with HTML instead of JSON. The second is port 1 on the loopback
    // address, where the call has nothing to connect to. The session here is never begun, and the
    // failure must still reach the delegate.
    for (std::string base : { garbage.url(""), std::string("http://127.0.0.1:1") }) {
        SCOPED_TRACE(base);
        pointAt(base);
        recorder->failures.clear();
        SocialNetworkRequest::requestWithDelegate(makeSession(), recorder)->call("facebook.fql.query", {});
        ASSERT_TRUE(m_screen.mainLoop().runUntil([&] { return !recorder->failures.empty(); }));
        EXPECT_TRUE(recorder->loaded.empty());
    }
}

// Answers a stranger's server can give: each is a failure told to the delegate, never a crash.
// The first is the answer that crashed the share screen: an error code of 200,000 nested arrays
// (400 KB), which quoting in the failure message recursed through until the stack was gone.
TEST_F(SocialNetworkClientTest, AnswersPastTheirBoundsFailTheRequest)
{
    // The handler captures body by reference, so each case swaps in its answer without restarting
    // the server.
    std::string body;
    test::TestHTTPServer server([&](const test::TestHTTPServer::Request&, test::TestHTTPServer::Connection& connection) {
        connection.respond(200, body, "application/json");
    });
    pointAt(server.url(""));
    struct Case {
        const char* what;
        std::string answer;
        std::string failure;
    };
    // Limits in numbers: 65 nested brackets is one past the 64-level limit. The 512 KB string plus
    // its two quotes is 524290 bytes, over 524288. A 100,000-digit error code is quoted as its
    // first 96 digits and "...". A code that is not a string, with a message that is not text, is
    // shown as its JSON inside "an error (...)".
    const Case cases[] = {
        { "error code nested 200,000 deep", R"({"error_code":)" + std::string(200000, '[') + std::string(200000, ']') + R"(,"error_msg":"x"})",
          "the answer nests deeper than 64 levels" },
        { "result nested too deep", std::string(65, '[') + std::string(65, ']'), "the answer nests deeper than 64 levels" },
        { "past 512 KB", "\"" + std::string(512 * 1024, 'x') + "\"", "The answer was larger than 524288 bytes." },
        { "a long error code", R"({"error_code":")" + std::string(100000, '7') + R"(","error_msg":"Busy"})",
          "Busy (\"" + std::string(96, '7') + "...)" },
        { "an odd error code", R"({"error_code":[[3]],"error_msg":{"no":"text"}})", "an error ([[3]])" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        body = c.answer;
        recorder->failures.clear();
        SocialNetworkRequest::requestWithDelegate(makeSession(), recorder)->call("facebook.fql.query", { { "name", "user_query" } });
        ASSERT_TRUE(m_screen.mainLoop().runUntil([&] { return !recorder->failures.empty(); }));
        EXPECT_TRUE(recorder->loaded.empty());
        // Comparing the whole vector checks that there is exactly one failure and that its text
        // matches exactly.
        EXPECT_EQ(recorder->failures, std::vector<std::string> { c.failure });
    }
}

// No key, secret or session credential reaches a log line, whatever the flow logs: hand-overs the
// login page gets wrong, refused and failed calls, and the ones that work.
TEST_F(SocialNetworkClientTest, NoCredentialReachesTheLog)
{
    const std::string sessionKey = "5a1e55c0ffee-session-key-4242";
    const std::string sessionSecret = "d15c0-session-secret-9f8e7d";
    RestServer rest(sessionSecret);
    pointAt(rest.server().url(""));
    LogCapture log;
    auto session = makeSession();
    // Opens a fresh login dialog on the same session for each hand-over. Every hand-over must be
    // taken by the dialog and not loaded.
    auto handOver = [&](const std::string& navigation) {
        SocialNetworkLoginDialog::create(session)->show();
        auto web = dialogWebView();
        ASSERT_TRUE(web);
        EXPECT_FALSE(pageNavigates(web, navigation));
    };
    // Of the hand-overs: uid 0 is an unusable session, the second JSON lacks its closing brace,
    // and the third has no session parameter at all. The last carries uid 77 and connects the
    // session. The two without a readable session give the two "no session" lines checked below.
    handOver(sessionQuery(R"({"session_key":")" + sessionKey + R"(","uid":0,"secret":")" + sessionSecret + R"("})"));
    handOver(sessionQuery(R"({"session_key":")" + sessionKey + R"(","secret":")" + sessionSecret + R"(")"));
    handOver("fbconnect://success?session_key=" + sessionKey + "&secret=" + sessionSecret);
    handOver(sessionQuery(R"({"session_key":")" + sessionKey + R"(","uid":77,"secret":")" + sessionSecret + R"(","expires":0})"));
    ASSERT_TRUE(session->isConnected());

    // The query succeeds and the unknown method fails with code 3. This yields one log line for a
    // working call and one for a refused call.
    for (const char* method : { "facebook.fql.query", "facebook.no.such" }) {
        recorder->failures.clear();
        recorder->loaded.clear();
        SocialNetworkRequest::requestWithDelegate(session, recorder)->call(method, { { "name", "user_query" } });
        ASSERT_TRUE(m_screen.mainLoop().runUntil([&] { return !recorder->loaded.empty() || !recorder->failures.empty(); }));
    }
    // Beginning again with a secret the server does not know makes the next call fail its
    // signature check, which gives the code 104 line.
    session->begin(77, sessionKey, "not-the-session-secret", 0);
    recorder->failures.clear();
    SocialNetworkRequest::requestWithDelegate(session, recorder)->call("facebook.fql.query", {});
    ASSERT_TRUE(m_screen.mainLoop().runUntil([&] { return !recorder->failures.empty(); }));

    // The lines are there, with what they are about.
    auto messages = log.messages();
    auto logged = [&](const std::string& start) {
        // rfind(start, 0) == 0 tests whether the message begins with start.
        return std::count_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(logged("The login page handed over an unusable session: "), 1);
    // The logged JSON keeps uid but shows both credentials as "[redacted]", with its keys in
    // sorted order.
    EXPECT_TRUE(log.containsMessage(R"(The login page handed over an unusable session: {"secret":"[redacted]","session_key":"[redacted]","uid":0})"));
    EXPECT_EQ(logged("The login page handed over no session: "), 2);
    EXPECT_EQ(logged("Facebook request facebook.no.such failed: Unknown method (3)"), 1);
    EXPECT_EQ(logged("Facebook request facebook.fql.query failed: Incorrect signature (104)"), 1);
    // Expects an empty list back when the app key, the app secret, the session key and the session
    // secret are checked against the captured log.
    EXPECT_EQ(test::social::linesQuoting(log, { apiKey, apiSecret, sessionKey, sessionSecret }), std::vector<std::string> {});
}

TEST_F(SocialNetworkClientTest, LoginDialogBeginsASessionThatIsSavedAndResumed)
{
    pointAt("http://127.0.0.1:9/fb/");
    auto session = makeSession();
    // Nothing has been saved yet in the fresh data folder, so resuming fails before login.
    EXPECT_FALSE(session->resume());
    SocialNetworkLoginDialog::create(session)->show();
    auto web = dialogWebView();
    ASSERT_TRUE(web);
    // The login page, at the configured base, asking to come back to the app's own addresses.
    const auto& loads = engine(web).loads();
    ASSERT_EQ(loads.size(), 1u);
    std::string page = loads.front().url;
    // rfind(prefix, 0) == 0 is a prefix test: the page must sit under the configured "/fb/" path.
    ASSERT_EQ(page.rfind("http://127.0.0.1:9/fb/login.php?", 0), 0u) << page;
    auto query = fieldsOf(page.substr(page.find('?') + 1));
    EXPECT_EQ(query["api_key"], apiKey);
    EXPECT_EQ(query["next"], "fbconnect://success");
    EXPECT_EQ(query["cancel_url"], "fbconnect://cancel");
    EXPECT_EQ(query["fbconnect"], "1");
    // Renders the dialog to a PNG in the temporary directory; only the success of the write is
    // checked.
    EXPECT_TRUE(m_screen->writePNG(std::filesystem::temp_directory_path() / "kitewing-facebook-login.png"));

    // The form's own steps load as usual; the last one hands over the session.
    EXPECT_TRUE(pageNavigates(web, "http://127.0.0.1:9/fb/login.php?step=2"));
    EXPECT_FALSE(pageNavigates(web, sessionQuery(R"({"session_key":"k-1","uid":"1234567890123","secret":"s-1","expires":0})")));
    EXPECT_EQ(recorder->logins, std::vector<std::int64_t> { 1234567890123LL });
    EXPECT_TRUE(session->isConnected());
    EXPECT_EQ(session->sessionKey(), "k-1");
    EXPECT_EQ(session->sessionSecret(), "s-1");
    EXPECT_FALSE(dialogWebView()) << "the dialog is closed";

    // Written through: a fresh read of the file has it, and a new session takes it up.
    UserDefaults::resetStandardUserDefaults();
    auto saved = UserDefaults::standardUserDefaults().dictionaryForKey(SocialNetworkSession::userDefaultsKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(Value(*saved)["session_key"].asString(), "k-1");
    auto later = makeSession();
    EXPECT_TRUE(later->resume());
    EXPECT_EQ(later->uid(), 1234567890123LL);
    EXPECT_EQ(later->sessionSecret(), "s-1");
    // Resuming calls sessionDidLogin as well, so the second entry comes from the later session.
    EXPECT_EQ(recorder->logins.size(), 2u);
}

TEST_F(SocialNetworkClientTest, SavedSessionsResumeOnlyWhileValidAndForTheirApplication)
{
    pointAt("http://127.0.0.1:9");
    struct Case {
        const char* what;
        double expires;
        const char* key;
        bool resumes;
    };
    // Seconds since the epoch, in the same units begin takes for expiry. Thus now + 3600 is one
    // hour ahead and now - 1 is one second past.
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    for (const Case& c : { Case { "never expires", 0, apiKey, true }, Case { "expires later", now + 3600, apiKey, true },
                           Case { "expired", now - 1, apiKey, false }, Case { "another application", 0, "another-key", false } }) {
        SCOPED_TRACE(c.what);
        // Saves a session through a separate object made with the case's application key and no
        // delegate. The session made next always uses the test application's key.
        SocialNetworkSession::sessionForApplication(c.key, apiSecret, {})->begin(7, "k", "s", c.expires);
        auto session = makeSession();
        EXPECT_EQ(session->resume(), c.resumes);
        EXPECT_EQ(session->isConnected(), c.resumes);
    }
}

TEST_F(SocialNetworkClientTest, CancelCloseBoxAndUnusableSessionsLeaveTheUserLoggedOut)
{
    pointAt("http://127.0.0.1:9");
    auto session = makeSession();
    LogCapture log;
    struct Case {
        const char* what;
        std::string navigation; // empty: the close box
    };
    // Every way the login can end without a usable session: cancel, the close box, JSON that does
    // not parse, uid 0, no session key, and the success address with no session.
    for (const Case& c : { Case { "cancel", "fbconnect://cancel" }, Case { "close box", "" },
                           Case { "not JSON", sessionQuery("{nope") }, Case { "no user", sessionQuery(R"({"session_key":"k","uid":0})") },
                           Case { "no session key", sessionQuery(R"({"uid":5,"secret":"s"})") }, Case { "no session at all", "fbconnect://success" } }) {
        SCOPED_TRACE(c.what);
        SocialNetworkLoginDialog::create(session)->show();
        auto web = dialogWebView();
        ASSERT_TRUE(web);
        if (c.navigation.empty()) {
            // The "X" in the title strip.
            std::shared_ptr<Button> close;
            // Walks the whole view tree of the dialog; if several buttons were titled "X", the
            // last one found would win.
            std::function<void(const std::shared_ptr<View>&)> find = [&](const std::shared_ptr<View>& view) {
                if (auto button = std::dynamic_pointer_cast<Button>(view); button && button->currentTitle() == "X")
                    close = button;
                for (const auto& child : view->subviews())
                    find(child);
            };
            find(m_screen->window()->subviews().back());
            ASSERT_TRUE(close);
            close->sendActionsForControlEvents(ControlEventTouchUpInside);
            m_screen.loop().runUntilIdle();
        } else {
            EXPECT_FALSE(pageNavigates(web, c.navigation));
        }
        EXPECT_FALSE(dialogWebView());
        EXPECT_FALSE(session->isConnected());
    }
    EXPECT_TRUE(recorder->logins.empty());
    // No case may have saved a session.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().dictionaryForKey(SocialNetworkSession::userDefaultsKey));
}

TEST_F(SocialNetworkClientTest, LogoutForgetsTheSessionAndTheServiceCookies)
{
    pointAt("http://127.0.0.1:9");
    auto& jar = static_cast<HeadlessWebViewProvider&>(*Platform::current()->webViews());
    jar.setCookie({ "c_user", "1", "127.0.0.1", "/" });
    jar.setCookie({ "xs", "2", "127.0.0.1", "/" });
    jar.setCookie({ "other", "3", "example.com", "/" });
    auto session = makeSession();
    session->begin(9, "k", "s", 0);

    auto shown = std::make_shared<SocialNetworkLoginButton>(session);
    auto& button = *shown;
    // The button shows "Log out" while the session is connected and "Connect" once it is not.
    EXPECT_EQ(button.currentTitle(), "Log out");
    // A 44-point bar at y 436 of a 320-wide window holds the button, only for the screenshot
    // below.
    auto bar = std::make_shared<View>(Rect { 0, 436, 320, 44 });
    bar->setBackgroundColour(Colour::black());
    shown->setFrame({ 6, 7, shown->frame().width(), 30 });
    bar->addSubview(shown);
    m_screen->window()->addSubview(bar);
    EXPECT_TRUE(m_screen->writePNG(std::filesystem::temp_directory_path() / "kitewing-facebook-button.png"));
    button.sendActionsForControlEvents(ControlEventTouchUpInside);
    // Cookies may go after a loop turn, so the test waits until just the other host's cookie is
    // left.
    ASSERT_TRUE(m_screen.mainLoop().runUntil([&] { return jar.cookies().size() == 1; }));
    EXPECT_EQ(jar.cookies().front().name, "other");
    EXPECT_EQ(recorder->logouts, 1);
    EXPECT_FALSE(session->isConnected());
    EXPECT_EQ(button.currentTitle(), "Connect");
    UserDefaults::resetStandardUserDefaults();
    // After the reset, the file itself no longer has the session, and a new session cannot resume.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().dictionaryForKey(SocialNetworkSession::userDefaultsKey));
    EXPECT_FALSE(makeSession()->resume());

    // Logged out, the button opens the login page.
    button.sendActionsForControlEvents(ControlEventTouchUpInside);
    auto web = dialogWebView();
    ASSERT_TRUE(web);
    EXPECT_NE(engine(web).loads().front().url.find("/login.php?"), std::string::npos);
    EXPECT_FALSE(pageNavigates(web, "fbconnect://cancel"));
}

TEST_F(SocialNetworkClientTest, StreamDialogCarriesTheStoryAndReportsTheOutcome)
{
    pointAt("http://127.0.0.1:9/");
    auto session = makeSession();
    session->begin(9, "sk", "s", 0);
    // The attachment and message hold '&', '=', '#', '+', quotes and non-ASCII letters. The page
    // address must carry them so that decoding its query gives them back unchanged.
    std::string attachment = R"({"name":"Tom & Jerry = \"friends\"?","href":"http://example.com/a?b=1&c=2#x","description":"é+ü"})";
    std::string message = "Read this & that # now + later";

    struct Case {
        const char* what;
        std::string navigation;
        int succeeded;
        int cancelled;
    };
    // The recorder's counters add up across cases. So "skipped" expects succeeded to stay at 1
    // from the first case while cancelled reaches 1.
    for (const Case& c : { Case { "published", "fbconnect://success?post_id=1_2", 1, 0 }, Case { "skipped", "fbconnect://cancel", 1, 1 } }) {
        SCOPED_TRACE(c.what);
        {
            // Nobody needs to hold a shown dialog.
            auto dialog = SocialNetworkStreamDialog::create(session, recorder);
            dialog->setAttachment(attachment);
            dialog->setMessage(message);
            dialog->show();
        }
        auto web = dialogWebView();
        ASSERT_TRUE(web);
        std::string page = engine(web).loads().front().url;
        ASSERT_EQ(page.rfind("http://127.0.0.1:9/connect/prompt_feed.php?", 0), 0u) << page;
        auto query = fieldsOf(page.substr(page.find('?') + 1));
        EXPECT_EQ(query["attachment"], attachment);
        EXPECT_EQ(query["message"], message);
        EXPECT_EQ(query["session_key"], "sk");
        EXPECT_EQ(query["api_key"], apiKey);
        EXPECT_EQ(query["next"], "fbconnect://success");
        EXPECT_FALSE(pageNavigates(web, c.navigation));
        EXPECT_EQ(recorder->succeeded, c.succeeded);
        EXPECT_EQ(recorder->cancelled, c.cancelled);
        EXPECT_FALSE(dialogWebView());
    }

    // Without a configured service the dialog cannot open: the post counts as not made.
    unsetenv("KITEWING_SERVICE_FACEBOOK_URL");
    setenv("KITEWING_SERVICE_FACEBOOK_URL", "", 1);
    SocialNetworkStreamDialog::create(session, recorder)->show();
    m_screen.loop().runUntilIdle();
    EXPECT_EQ(recorder->cancelled, 2);
    EXPECT_FALSE(dialogWebView());
}

// The service's dialog page takes its own fbconnect: addresses and loads nothing but web pages.
TEST_F(SocialNetworkClientTest, TheDialogPageLoadsOnlyWebPages)
{
    pointAt("http://127.0.0.1:9/");
    auto session = makeSession();
    session->begin(9, "sk", "s", 0);
    auto dialog = SocialNetworkStreamDialog::create(session, recorder);
    dialog->show();
    auto web = dialogWebView();
    ASSERT_TRUE(web);
    // Finishing the first load first means each strange address is judged while no load is
    // pending.
    engine(web).finishLoad();
    for (auto& row : test::strangeAddresses()) {
        SCOPED_TRACE('"' + row.url + '"');
        // Each address is tried both as a navigation the page starts and as a clicked link. Each
        // time the result must match whether the row says it is a web page.
        EXPECT_EQ(pageNavigates(web, row.url), row.page);
        engine(web).finishLoad();
        EXPECT_EQ(engine(web).navigate(row.url, WebViewNavigationType::LinkClicked), row.page);
        engine(web).finishLoad();
        // Iterates over a copy, since dismissing an alert can change the list of visible ones.
        // Dismissing keeps alerts from piling up across rows.
        for (auto& alert : std::vector(m_screen.alerts().visible()))
            alert->dismissWithClickedButtonIndex(0);
    }
    // No strange address may close the dialog.
    EXPECT_TRUE(dialog->isShown());
    dialog->dismiss();
}

} // namespace
