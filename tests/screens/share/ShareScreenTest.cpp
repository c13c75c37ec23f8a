#include "screens/share/MicroblogShareViewController.h"
#include "screens/share/ShareViewController.h"
#include "screens/share/SocialNetworkShareViewController.h"

#include "screens/common/ViewsFixture.h"
#include "support/ShareScreenAccess.h"
#include "support/SocialServices.h"
#include "support/TempBundle.h"
#include "support/TestHTTPServer.h"

#include "app/GlobalVariables.h"
#include "feed/fetch/URLDownload.h"
#include "platform/Platform.h"
#include "platform/crypto/OAuth.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/headless/HeadlessAlertPresenter.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/containers/BarButtonItem.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/Toolbar.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/TextView.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Window.h"
#include "screens/share/MicroblogSignInViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

namespace kw {
namespace {

using test::TestHTTPServer;
using Access = test::ShareScreenAccess;

constexpr const char* bitlyAnswer = "<?xml version=\"1.0\"?><bitly><errorCode>0</errorCode><results><nodeKeyVal>"
                                    "<userHash>a1</userHash><shortUrl>http://bit.ly/a1B2</shortUrl></nodeKeyVal></results></bitly>";

// A share screen presented over a plain screen in the window, with the services pointed at a
// local server whose answers each test chooses.
class ShareScreenTest : public test::ViewsTest {
protected:
    ShareScreenTest()
    {
        setService("BITLY_URL", server.url(""));
        setService("BITLY_LOGIN", "gazette");
        setService("BITLY_API_KEY", "R_0123456789abcdef0123456789abcdef");
        setService("FACEBOOK_URL", server.url(""));
        setService("TWITTER_URL", server.url(""));
        configure(Dictionary {});
        // The shortener's request waits its turn on the shared one-at-a-time download queue:
        // start with it empty, whatever screens before left on it.
        URLDownload::downloadQueue().cancelAllOperations();
        EXPECT_TRUE(platform.runUntil([] { return URLDownload::downloadQueue().operationCount() == 0; }));
        root = std::make_shared<ViewController>();
        screen.window()->setRootViewController(root);
        screen.settle();
    }
    ~ShareScreenTest() override
    {
        test::social::closeServiceDialogs(*screen.window());
        screen.settle();
        screen.window()->setRootViewController(nullptr);
        for (auto& name : m_services)
            ::unsetenv(name.c_str());
        GlobalVariables::resetForTesting();
    }

    void setService(const std::string& key, const std::string& value)
    {
        m_services.push_back("KITEWING_SERVICE_" + key);
        ::setenv(m_services.back().c_str(), value.c_str(), 1);
    }
    void configure(Value plist)
    {
        ASSERT_TRUE(PropertyList::writeFile(m_bundle.path() / "global.plist", plist, PropertyList::Format::XML));
        GlobalVariables::resetForTesting();
    }
    void answer(int status, std::string body)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_body = std::move(body);
    }
    std::vector<TestHTTPServer::Request> requests() { return server.requests(); }

    template<typename Screen>
    std::shared_ptr<Screen> present(std::shared_ptr<Screen> share)
    {
        root->presentModalViewController(share, true);
        screen.wait(0.5);
        return share;
    }
    // Until the shortener's answer (or failure) has been taken in.
    void waitForShortening(ShareViewController& share)
    {
        ASSERT_TRUE(platform.runUntil([&] { return !Access::toolBar(share)->items().empty() || !root->modalViewController(); }));
        screen.settle();
    }
    static std::vector<std::string> itemTitles(const Toolbar& toolbar)
    {
        std::vector<std::string> titles;
        for (auto& item : toolbar.items())
            titles.push_back(item->title().value_or(item->customView() ? "(view)" : "-"));
        return titles;
    }
    HeadlessWebViewProvider& cookies() { return static_cast<HeadlessWebViewProvider&>(*Platform::current()->webViews()); }
    HeadlessAlertPresenter& alerts() { return platform.alerts(); }
    size_t restCalls()
    {
        auto all = requests();
        return size_t(std::count_if(all.begin(), all.end(), [](auto& r) { return r.target.rfind("/restserver.php", 0) == 0; }));
    }

    // What the server answers; before the server, which goes first and stops its handlers.
    std::mutex m_mutex;
    int m_status = 200;
    std::string m_body = bitlyAnswer;
    std::string m_facebookAnswer = "[]";
    TestHTTPServer server { [this](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        int status;
        std::string body;
        {
            std::lock_guard lock(m_mutex);
            status = m_status;
            body = m_body;
        }
        if (request.target.rfind("/silent", 0) == 0) {
            connection.pause(std::chrono::milliseconds(1500));
            return;
        }
        if (request.target.rfind("/restserver.php", 0) == 0) {
            std::string facebook;
            {
                std::lock_guard lock(m_mutex);
                facebook = m_facebookAnswer;
            }
            connection.respond(200, facebook, "application/json");
            return;
        }
        connection.respond(status, body);
    } };
    std::shared_ptr<ViewController> root;

private:
    test::TempBundle m_bundle;
    std::vector<std::string> m_services;
};

// The shortener's answers: the short address when the answer has one where expected, otherwise
// the long address. Each value of the request is a query value of its own, so the long address
// arrives whole whatever it holds.
TEST_F(ShareScreenTest, ShorteningTheAddress)
{
    const std::string longURL = "http://gazette.example/a story?x=1&y=\xC3\xBC=2#part 3";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string address;
    };
    const Case cases[] = {
        {"the answer's shape", 200, bitlyAnswer, "http://bit.ly/a1B2"},
        {"another shape", 200, "<bitly><shortUrl>http://bit.ly/zz</shortUrl></bitly>", longURL},
        {"an empty short address", 200, "<bitly><results><nodeKeyVal><shortUrl></shortUrl></nodeKeyVal></results></bitly>", longURL},
        {"not XML", 200, "{\"shortUrl\":\"http://bit.ly/zz\"}", longURL},
        {"a server error", 500, "<error>busy</error>", longURL},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.status, c.body);
        LogCapture capture;
        auto requestsBefore = requests().size();
        auto share = present(MicroblogShareViewController::create(std::string("River rises"), longURL));
        waitForShortening(*share);

        auto sent = requests();
        ASSERT_EQ(sent.size(), requestsBefore + 1);
        const std::string& target = sent.back().target;
        ASSERT_EQ(target.rfind("/shorten?", 0), 0u) << target;
        auto query = oauth::formDecode(target.substr(target.find('?') + 1));
        EXPECT_EQ(oauth::formValue(query, "longUrl"), longURL);
        EXPECT_EQ(oauth::formValue(query, "version"), std::string("2.0.1"));
        EXPECT_EQ(oauth::formValue(query, "login"), std::string("gazette"));
        EXPECT_EQ(oauth::formValue(query, "apiKey"), std::string("R_0123456789abcdef0123456789abcdef"));
        EXPECT_EQ(oauth::formValue(query, "format"), std::string("xml"));

        EXPECT_EQ(Access::defaultURL(*share), longURL);
        EXPECT_EQ(Access::messageView(*share)->text(), "River rises: " + c.address);
        EXPECT_EQ(itemTitles(*Access::toolBar(*share)), (std::vector<std::string> {"Login to Twitter", "-", "Cancel"}));
        auto messages = capture.messages();
        EXPECT_NE(std::find(messages.begin(), messages.end(), "  SHAREVIEWCONROLLER - Bitly response is [" + c.address + "]"), messages.end());
        EXPECT_NE(std::find(messages.begin(), messages.end(), "FINISHING SETUP"), messages.end());
        EXPECT_NE(std::find(messages.begin(), messages.end(), "HIDING SEND BUTTON"), messages.end());
        EXPECT_EQ(root->modalViewController(), share);
        share->cancel();
        screen.wait(0.5);
    }
}

// A shortener that hangs up without an answer, that never answers, or that answers with far more
// than a short address (16 KB) ends in the failure handler: its log line, and the screen closes.
// (A freed port is no sure "nobody there": anything running beside the tests may take it and keep
// it silent.) No line shows the shortener's key.
TEST_F(ShareScreenTest, ShorteningThatFailsClosesTheScreen)
{
    TestHTTPServer hangsUp([](const TestHTTPServer::Request&, TestHTTPServer::Connection&) { });
    struct Case {
        const char* name;
        std::string base;
        double wait;
        std::string answer = bitlyAnswer;
    };
    const Case cases[] = {
        {"hangs up", hangsUp.url(""), 0},
        {"never answers", server.url("/silent"), MicroblogShareViewController::shorteningTimeout},
        {"answers too much", server.url(""), 0, "<bitly>" + std::string(16 * 1024, ' ') + "</bitly>"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        setService("BITLY_URL", c.base);
        answer(200, c.answer);
        LogCapture capture;
        auto share = present(MicroblogShareViewController::create(std::string("River rises"),
                                                         std::string("http://gazette.example/long/address")));
        if (c.wait > 0) {
            screen.wait(c.wait - 1);
            EXPECT_EQ(root->modalViewController(), share) << "still waiting";
            screen.wait(1.5);
        } else {
            // The failure arrives from the download's thread; the closing slides out on the
            // screen's clock below.
            ASSERT_TRUE(platform.runUntil([&] { return capture.containsMessage(" receivedDataError in ShareViewController."); }));
        }
        screen.wait(0.5);
        EXPECT_FALSE(root->modalViewController());
        auto messages = capture.messages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), " receivedDataError in ShareViewController."), 1);
        EXPECT_TRUE(Access::toolBar(*share)->items().empty());
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](auto& m) { return m.rfind(" URL to send bitly [", 0) == 0; }));
        EXPECT_EQ(test::social::linesQuoting(capture, {"R_0123456789abcdef0123456789abcdef"}), std::vector<std::string> {});
    }
}

// When the address is shortened, and how the title is cut to fit beside it.
// A bar still on the window while its screen goes away (the monkey tapped Cancel on a closing
// share screen's bar): its buttons do nothing rather than call into the screen.
TEST_F(ShareScreenTest, ButtonsOutlivingTheScreenDoNothing)
{
    auto share = present(MicroblogShareViewController::create(std::string("Title"), std::string("http://g.x/1")));
    std::vector<std::shared_ptr<BarButtonItem>> buttons {Access::sendButton(*share), Access::cancelButton(*share), Access::loginButton(*share)};
    root->dismissModalViewControllerAnimated(false);
    screen.settle();
    std::weak_ptr<ShareViewController> gone = share;
    share.reset();
    ASSERT_TRUE(gone.expired());
    for (auto& button : buttons)
        button->perform();
}

TEST_F(ShareScreenTest, TheTweetText)
{
    const std::string a20 = "http://g.example/123";
    const std::string a21 = "http://g.example/1234";
    struct Case {
        const char* name;
        std::string title;
        std::string address;
        bool shortened;
        std::string text;
    };
    const Case cases[] = {
        {"20 and 95: as it is", std::string(95, 't'), a20, false, std::string(95, 't') + ": " + a20},
        {"21: shortened", "Title", a21, true, "Title: http://bit.ly/a1B2"},
        {"96: shortened", std::string(96, 't'), a20, true, std::string(96, 't') + ": http://bit.ly/a1B2"},
        {"150: cut beside the short address", std::string(150, 't'), "h", true, std::string(117, 't') + "...: http://bit.ly/a1B2"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = requests().size();
        auto share = present(MicroblogShareViewController::create(c.title, c.address));
        waitForShortening(*share);
        EXPECT_EQ(requests().size() - before, c.shortened ? 1u : 0u);
        EXPECT_EQ(Access::messageView(*share)->text(), c.text);
        share->cancel();
        screen.wait(0.5);
    }
    // With a 1-character address the shortener sends back a longer one: its own answer decides.
    answer(200, "<bitly><results><nodeKeyVal><shortUrl>h</shortUrl></nodeKeyVal></results></bitly>");
    auto share = present(MicroblogShareViewController::create(std::string(150, 't'), std::string("h")));
    waitForShortening(*share);
    EXPECT_EQ(Access::messageView(*share)->text(), std::string(134, 't') + "...: h");
    EXPECT_EQ(Access::characterCountLabel(*share)->text(), "140");
    EXPECT_EQ(Access::linkTitle(*share), std::string(134, 't') + "...");

    // Typing past 140 characters keeps the first 140, counted as characters.
    screen.type("\xC3\xA9\xC3\xA9");
    EXPECT_EQ(Access::messageView(*share)->text(), std::string(134, 't') + "...: h");
    EXPECT_EQ(Access::characterCountLabel(*share)->text(), "140");
    Access::messageView(*share)->setText("short");
    screen.type("\xE2\x82\xAC");
    EXPECT_EQ(Access::messageView(*share)->text(), "short\xE2\x82\xAC");
    EXPECT_EQ(Access::characterCountLabel(*share)->text(), "6");
    share->cancel();
    screen.wait(0.5);
}

// The composed text is edited anywhere in it, as a person edits it: a click at its start puts the
// caret there, Shift and the arrows select, Ctrl+A takes it all; the counter follows every edit.
// Escape closes the screen as Cancel does.
TEST_F(ShareScreenTest, TheComposedTextIsEditedAnywhere)
{
    auto share = present(MicroblogShareViewController::create(std::string("Bridge opens"), std::string("http://g.example/1")));
    waitForShortening(*share);
    auto message = Access::messageView(*share);
    ASSERT_EQ(message->text(), "Bridge opens: http://g.example/1");
    Point start = message->convertPointTo({TextView::textInset + 1, TextView::textInset + 4}, nullptr);
    screen.tap(start);
    ASSERT_TRUE(message->isFirstResponder());
    EXPECT_EQ(message->selectedRange(), (TextRange{0, 0}));
    screen.type("New: ");
    EXPECT_EQ(message->text(), "New: Bridge opens: http://g.example/1");
    // "Bridge" becomes "Old bridge".
    for (int i = 0; i < 6; ++i)
        screen.pressKey("shift+Right");
    screen.type("Old bridge");
    EXPECT_EQ(message->text(), "New: Old bridge opens: http://g.example/1");
    EXPECT_EQ(Access::characterCountLabel(*share)->text(), "41");
    screen.pressKey("ctrl+a");
    screen.type("Mine");
    EXPECT_EQ(message->text(), "Mine");
    EXPECT_EQ(Access::characterCountLabel(*share)->text(), "4");
    // Escape is the Cancel button: the screen closes.
    screen.pressKey("Escape");
    screen.wait(0.5);
    EXPECT_FALSE(root->modalViewController());
}

// An empty title or address: the "Invalid Data" alert, then the screen closes. An absent one
// does not trigger it.
TEST_F(ShareScreenTest, InvalidData)
{
    struct Case {
        const char* name;
        std::optional<std::string> title;
        std::optional<std::string> url;
        bool alert;
    };
    const Case cases[] = {
        {"empty title", std::string(), std::string("http://g.example/1"), true},
        {"empty address", std::string("T"), std::string(), true},
        {"absent title", std::nullopt, std::string("http://g.example/1"), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shownBefore = alerts().shown().size();
        auto share = present(MicroblogShareViewController::create(c.title, c.url));
        ASSERT_EQ(alerts().shown().size() - shownBefore, c.alert ? 1u : 0u);
        if (!c.alert) {
            share->cancel();
            screen.wait(0.5);
            continue;
        }
        auto alert = alerts().shown().back();
        EXPECT_EQ(alert->title(), std::optional<std::string>("Invalid Data"));
        EXPECT_EQ(alert->message(), std::optional<std::string>("An error occured, either the article title or article URL is null."));
        EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string> {"Ok"}));
        EXPECT_EQ(root->modalViewController(), share);
        alert->dismissWithClickedButtonIndex(0);
        screen.wait(0.5);
        EXPECT_FALSE(root->modalViewController());
    }
}

// Signed-in state lives in "authData": a new screen starts signed in; logging out removes it,
// deletes the service's sign-in cookies and leaves the next screen signed out. Closing puts the
// status bar back as it was.
TEST_F(ShareScreenTest, SigningOutOfTwitter)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setString(MicroblogShareViewController::authDataKey, "oauth_token=t&oauth_token_secret=s&screen_name=ann");
    cookies().setCookie({"session", "1", "127.0.0.1", "/oauth"});
    cookies().setCookie({"other", "2", "127.0.0.1", "/elsewhere"});
    Application::shared().setStatusBarHidden(true);

    auto share = present(MicroblogShareViewController::create(std::string("Title"), std::string("http://g.x/1")));
    EXPECT_TRUE(Access::hiddenStatusBar(*share));
    EXPECT_TRUE(share->isLoggedInToTwitter());
    EXPECT_EQ(Access::toolBar(*share)->frame(), (Rect {0, 20, 320, 44}));
    EXPECT_EQ(Access::messageView(*share)->frame(), (Rect {0, 74, 320, 190}));
    EXPECT_EQ(itemTitles(*Access::toolBar(*share)), (std::vector<std::string> {"Logout of Twitter", "-", "Post Tweet", "Cancel"}));
    EXPECT_EQ(share->cachedTwitterOAuthDataForUsername("ann"), "oauth_token=t&oauth_token_secret=s&screen_name=ann");
    Application::shared().setStatusBarHidden(false);

    share->twitterLoginTapped();
    screen.wait(0.5);
    EXPECT_FALSE(share->isLoggedInToTwitter());
    EXPECT_FALSE(defaults.stringForKey(MicroblogShareViewController::authDataKey));
    EXPECT_EQ(share->cachedTwitterOAuthDataForUsername("ann"), "");
    EXPECT_EQ(itemTitles(*Access::toolBar(*share)), (std::vector<std::string> {"Login to Twitter", "-", "Cancel"}));
    ASSERT_EQ(cookies().cookies().size(), 1u);
    EXPECT_EQ(cookies().cookies()[0].name, "other");
    share->cancel();
    screen.wait(0.5);
    EXPECT_TRUE(Application::shared().isStatusBarHidden()) << "back as it was when the screen was made";
    Application::shared().setStatusBarHidden(false);

    auto next = present(MicroblogShareViewController::create(std::string("Title"), std::string("http://g.x/1")));
    EXPECT_FALSE(next->isLoggedInToTwitter());
    EXPECT_EQ(Access::toolBar(*next)->frame(), (Rect {0, 0, 320, 44}));
    EXPECT_EQ(Access::messageView(*next)->frame(), (Rect {0, 74, 320, 170}));
    EXPECT_EQ(itemTitles(*Access::toolBar(*next)), (std::vector<std::string> {"Login to Twitter", "-", "Cancel"}));

    // Signing in (as the sign-in screen reports it) stores the data and shows the send button.
    next->storeCachedTwitterOAuthData("oauth_token=u&oauth_token_secret=v", "bob");
    next->authenticatedWithUsername("bob");
    screen.wait(0.5);
    EXPECT_EQ(defaults.stringForKey(MicroblogShareViewController::authDataKey), std::optional<std::string>("oauth_token=u&oauth_token_secret=v"));
    EXPECT_EQ(itemTitles(*Access::toolBar(*next)), (std::vector<std::string> {"Logout of Twitter", "-", "Post Tweet", "Cancel"}));
    snapshot("share-twitter");
    next->cancel();
    screen.wait(0.5);
}

// A resumed Facebook session asks for the user's first name; the preview names it above the
// message and moves the message down. A null first name leaves everything as it was.
TEST_F(ShareScreenTest, FacebookPreview)
{
    struct Case {
        const char* name;
        std::string answer;
        bool preview;
    };
    const Case cases[] = {
        {"first name", "[{\"first_name\":\"Ann\"}]", true},
        {"null first name", "[{\"first_name\":null}]", false},
        {"no rows", "[]", false},
    };
    const std::string key = "0123456789abcdef0123456789abcdef";
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(m_mutex);
            m_facebookAnswer = c.answer;
        }
        UserDefaults::standardUserDefaults().setObject(SocialNetworkSession::userDefaultsKey,
                                                       Dictionary {{"api_key", key}, {"uid", std::int64_t(4242)}, {"session_key", "sk"},
                                                                   {"secret", "ss"}, {"expires", 0}});
        auto callsBefore = restCalls();
        auto share = SocialNetworkShareViewController::create(std::string("River rises"),
                                                 std::string("http://gazette.example/1"), key, std::string(32, 'b'), std::int64_t(7));
        share->setDescription("The valley's river rose overnight.");
        present(share);
        EXPECT_EQ(Access::facebookTemplateId(*share), 7);
        EXPECT_EQ(Access::messageTitleLabel(*share)->text(), "  Enter additional Facebook comments...");
        ASSERT_TRUE(platform.runUntil([&] { return restCalls() > callsBefore; }));
        // The server has the query; its answer may still be on its way.
        if (c.preview)
            ASSERT_TRUE(platform.runUntil([&] { return !Access::staticUpdateLabel(*share)->text().empty(); }));
        else
            platform.runUntil([] { return false; }, std::chrono::milliseconds(200));
        screen.wait(0.5);
        Animation::finishAll();
        EXPECT_EQ(itemTitles(*Access::toolBar(*share)), (std::vector<std::string> {"(view)", "-", "Post to Facebook", "Cancel"}));
        auto call = requests().back();
        auto fields = oauth::formDecode(call.body);
        EXPECT_EQ(oauth::formValue(fields, "method"), std::string("facebook.fql.query"));
        EXPECT_EQ(oauth::formValue(fields, "query"), std::string("SELECT first_name FROM user WHERE uid = 4242"));
        if (c.preview) {
            EXPECT_EQ(Access::staticUpdateLabel(*share)->text(), "  Message Preview:\n  \"Ann shared this link: River rises\"");
            EXPECT_EQ(Access::staticUpdateLabel(*share)->frame(), (Rect {0, 44, 320, 50}));
            EXPECT_EQ(Access::messageTitleLabel(*share)->frame(), (Rect {0, 94, 320, 30}));
            EXPECT_EQ(Access::messageView(*share)->frame(), (Rect {0, 124, 320, 120}));
            snapshot("share-facebook");
        } else {
            EXPECT_EQ(Access::staticUpdateLabel(*share)->text(), "");
            EXPECT_EQ(Access::messageTitleLabel(*share)->frame(), (Rect {0, 44, 320, 30}));
            EXPECT_EQ(Access::messageView(*share)->frame(), (Rect {0, 74, 320, 170}));
        }
        share->cancel();
        screen.wait(0.5);
    }
}

// The whole Twitter route against a provider that checks every signature: sending while signed
// out brings the sign-in screen over the share screen; the service's page hands back the
// verifier; signed in, sending closes the screen at once and posts the message as it stands, and
// the update's success puts the status bar back. The authorisation outlives the screen: the next
// one posts with it straight away, until the user logs out.
TEST_F(ShareScreenTest, TwitterSignInAndPostThroughTheService)
{
    using test::social::MicroblogService;
    namespace microblog = test::social::microblog;
    MicroblogService service;
    setService("TWITTER_URL", service.base());
    setService("TWITTER_CONSUMER_KEY", microblog::consumerKey);
    setService("TWITTER_CONSUMER_SECRET", microblog::consumerSecret);
    auto& defaults = UserDefaults::standardUserDefaults();
    auto updates = [&] {
        std::vector<MicroblogService::Seen> found;
        for (auto& request : service.seen()) {
            if (request.path == "/1/statuses/update.xml")
                found.push_back(request);
        }
        return found;
    };
    auto succeeded = [](const LogCapture& log) {
        auto messages = log.messages();
        return std::any_of(messages.begin(), messages.end(), [](const std::string& line) {
            return line.rfind("Request ", 0) == 0 && line.size() > 18 && line.compare(line.size() - 10, 10, " succeeded") == 0;
        });
    };
    LogCapture log;
    Application::shared().setStatusBarHidden(true);
    const std::string title = "River rises";
    const std::string address = "http://gazette.example/stories/river";
    auto share = present(MicroblogShareViewController::create(title, address));
    Application::shared().setStatusBarHidden(false);
    waitForShortening(*share);
    ASSERT_EQ(Access::messageView(*share)->text(), "River rises: http://bit.ly/a1B2");
    EXPECT_EQ(itemTitles(*Access::toolBar(*share)), (std::vector<std::string> {"Login to Twitter", "-", "Cancel"}));

    share->send();
    auto signIn = std::dynamic_pointer_cast<MicroblogSignInViewController>(share->modalViewController());
    ASSERT_TRUE(signIn) << "the sign-in screen comes over the share screen";
    screen.wait(0.5);
    auto& page = static_cast<HeadlessWebView&>(signIn->webView()->backend());
    ASSERT_TRUE(platform.runUntil([&] { return !page.loads().empty(); }));
    EXPECT_EQ(page.loads().back().url, service.authorizeAddress());
    page.finishLoad();
    snapshot("share-twitter-sign-in");
    EXPECT_FALSE(page.navigate(MicroblogService::callbackAddress(), WebViewNavigationType::FormSubmitted));
    ASSERT_TRUE(platform.runUntil([&] { return share->isLoggedInToTwitter(); }));
    screen.wait(0.5);
    EXPECT_FALSE(share->modalViewController()) << "the sign-in screen has gone";
    EXPECT_EQ(root->modalViewController(), share);
    EXPECT_TRUE(log.containsMessage("Authenicated for kite_fan"));
    EXPECT_EQ(Access::loginButton(*share)->title(), std::optional<std::string>("Logout of Twitter"));
    EXPECT_EQ(itemTitles(*Access::toolBar(*share)), (std::vector<std::string> {"Logout of Twitter", "-", "Post Tweet", "Cancel"}));
    EXPECT_EQ(defaults.stringForKey(MicroblogShareViewController::authDataKey), std::optional<std::string>(microblog::accessAnswer));
    EXPECT_TRUE(updates().empty()) << "signing in sends nothing";

    // The message as the user left it, with what a form and a signature must both carry whole.
    const std::string message = "Ferry stops & roads close: 100% \"sure\" caf\xC3\xA9 +1=2 http://bit.ly/a1B2";
    Access::messageView(*share)->setText(message);
    service.holdUpdates = true;
    share->send();
    ASSERT_TRUE(platform.runUntil([&] { return updates().size() == 1; }));
    screen.wait(0.5);
    EXPECT_FALSE(root->modalViewController()) << "the screen goes before the answer";
    EXPECT_FALSE(Application::shared().isStatusBarHidden()) << "not put back before the answer";
    service.holdUpdates = false;
    ASSERT_TRUE(platform.runUntil([&] { return succeeded(log); }));
    EXPECT_TRUE(Application::shared().isStatusBarHidden()) << "put back as it was when the screen was made";
    Application::shared().setStatusBarHidden(false);
    ASSERT_EQ(updates().size(), 1u);
    auto update = updates().front();
    ASSERT_EQ(update.form.count("status"), 1u);
    EXPECT_EQ(update.form.find("status")->second, message);
    EXPECT_EQ(service.paths(), (std::vector<std::string> {"/oauth/request_token", "/oauth/access_token", "/1/statuses/update.xml"}));
    for (auto& request : service.seen())
        EXPECT_TRUE(request.signatureValid) << request.path;

    // A new screen starts signed in and posts with the stored authorisation, no sign-in.
    log.clear();
    auto next = present(MicroblogShareViewController::create(title, address));
    waitForShortening(*next);
    EXPECT_TRUE(next->isLoggedInToTwitter());
    EXPECT_EQ(itemTitles(*Access::toolBar(*next)), (std::vector<std::string> {"Logout of Twitter", "-", "Post Tweet", "Cancel"}));
    next->send();
    EXPECT_FALSE(next->modalViewController());
    ASSERT_TRUE(platform.runUntil([&] { return succeeded(log); }));
    screen.wait(0.5);
    EXPECT_FALSE(root->modalViewController());
    ASSERT_EQ(updates().size(), 2u);
    EXPECT_EQ(updates().back().form.find("status")->second, "River rises: http://bit.ly/a1B2");
    EXPECT_TRUE(updates().back().signatureValid);

    // Presented again and logged out: the stored data and the service's sign-in cookies go.
    cookies().setCookie({"auth_token", "1", "127.0.0.1", "/"});
    cookies().setCookie({"oauth_session", "2", "127.0.0.1", "/oauth"});
    cookies().setCookie({"other", "3", "127.0.0.1", "/elsewhere"});
    present(next);
    next->twitterLoginTapped();
    screen.wait(0.5);
    EXPECT_FALSE(next->isLoggedInToTwitter());
    EXPECT_FALSE(Access::microblogClient(*next));
    EXPECT_FALSE(defaults.stringForKey(MicroblogShareViewController::authDataKey));
    EXPECT_EQ(Access::loginButton(*next)->title(), std::optional<std::string>("Login to Twitter"));
    EXPECT_EQ(itemTitles(*Access::toolBar(*next)), (std::vector<std::string> {"Login to Twitter", "-", "Cancel"}));
    ASSERT_EQ(cookies().cookies().size(), 1u);
    EXPECT_EQ(cookies().cookies()[0].name, "other");

    // Logging in again goes through the service's sign-in once more.
    next->twitterLoginTapped();
    auto again = std::dynamic_pointer_cast<MicroblogSignInViewController>(next->modalViewController());
    ASSERT_TRUE(again);
    screen.wait(0.5);
    ASSERT_TRUE(platform.runUntil([&] { return service.paths().back() == "/oauth/request_token"; }));
    auto cancelButton = again->navigationBar()->leftItemView();
    ASSERT_TRUE(cancelButton);
    screen.tap(cancelButton->convertPointTo(cancelButton->bounds().center(), nullptr));
    screen.wait(0.5);
    EXPECT_TRUE(log.containsMessage("Authentication Canceled."));
    EXPECT_FALSE(next->modalViewController());
    EXPECT_EQ(root->modalViewController(), next) << "the share screen stays";
    EXPECT_FALSE(Access::isSendButtonShown(*next));
    next->cancel();
    screen.wait(0.5);

    // Everything the whole route logged, the shortener's address among it, without a credential.
    EXPECT_EQ(test::social::linesQuoting(log, {"R_0123456789abcdef0123456789abcdef", microblog::consumerKey, microblog::consumerSecret,
                                               microblog::requestToken, microblog::requestTokenSecret, microblog::verifier,
                                               microblog::accessToken, microblog::accessTokenSecret}),
              std::vector<std::string> {});
}

// Facebook through the client: the login dialog opens as the screen appears; its session signs
// the user query (the preview names the user only when the service accepted the signature) and
// opens the stream dialog, whose page carries the story as JSON and the user's comment.
// Published, the screen closes; skipped, the failure alert, and the screen closes once it is
// dismissed. The second screen resumes the saved session without a dialog.
TEST_F(ShareScreenTest, FacebookPostThroughTheStreamDialog)
{
    namespace network = test::social::network;
    test::social::RestServer rest("s-1");
    setService("FACEBOOK_URL", rest.server().url(""));
    auto dialogWebView = [&]() -> std::shared_ptr<WebView> {
        auto& subviews = screen.window()->subviews();
        return subviews.empty() ? nullptr : test::social::findWebView(subviews.back());
    };
    auto engine = [](const std::shared_ptr<WebView>& web) -> HeadlessWebView& { return static_cast<HeadlessWebView&>(web->backend()); };

    // Values that break JSON or a query when inserted unchanged.
    const std::string title = "Tom \"&\" Jerry: 1+1=2 \xC3\xA9";
    const std::string address = "http://gazette.example/a?b=1&c=2#x";
    const std::string description = "The \"valley\" river\\rose\novernight.";
    const std::string thumbnail = "http://gazette.example/t.jpg?w=1&h=2";
    const std::string comment = "Worth a read & a share #river +1";
    struct Case {
        const char* name;
        std::string ending;
        bool fails;
    };
    const Case cases[] = {
        {"published", "fbconnect://success?post_id=1_2", false},
        {"skipped", "fbconnect://cancel", true},
    };
    bool loggedIn = false;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto share = SocialNetworkShareViewController::create(title, address, network::apiKey, network::apiSecret,
                                                 std::int64_t(7));
        share->setDescription(description);
        share->setThumbnailURL(thumbnail);
        present(share);
        if (!loggedIn) {
            auto login = dialogWebView();
            ASSERT_TRUE(login) << "the login dialog opens as the screen appears";
            ASSERT_FALSE(engine(login).loads().empty());
            EXPECT_NE(engine(login).loads().front().url.find("/login.php?"), std::string::npos);
            EXPECT_FALSE(Access::isSendButtonShown(*share));
            EXPECT_FALSE(engine(login).navigate(
                "fbconnect://success?session=" + test::social::encode(R"({"session_key":"k-1","uid":"1234567890123","secret":"s-1","expires":0})"),
                WebViewNavigationType::Other));
            loggedIn = true;
        } else {
            EXPECT_FALSE(dialogWebView()) << "the saved session is resumed";
        }
        ASSERT_TRUE(platform.runUntil([&] { return !Access::staticUpdateLabel(*share)->text().empty(); }));
        screen.wait(0.5);
        Animation::finishAll();
        EXPECT_EQ(Access::staticUpdateLabel(*share)->text(), "  Message Preview:\n  \"Ada shared this link: " + title + "\"");
        EXPECT_EQ(itemTitles(*Access::toolBar(*share)), (std::vector<std::string> {"(view)", "-", "Post to Facebook", "Cancel"}));
        auto query = test::social::fieldsOf(rest.server().requests().back().body);
        EXPECT_EQ(query["query"], "SELECT first_name FROM user WHERE uid = 1234567890123");
        EXPECT_EQ(query["session_key"], "k-1");

        Access::messageView(*share)->setText(comment);
        auto alertsBefore = alerts().shown().size();
        share->send();
        EXPECT_FALSE(Access::messageView(*share)->isFirstResponder());
        auto web = dialogWebView();
        ASSERT_TRUE(web) << "the stream dialog";
        ASSERT_FALSE(engine(web).loads().empty());
        std::string page = engine(web).loads().front().url;
        EXPECT_EQ(page.rfind(rest.server().url("/connect/prompt_feed.php?"), 0), 0u) << page;
        auto fields = test::social::queryOf(page);
        EXPECT_EQ(fields["message"], comment);
        EXPECT_EQ(fields["session_key"], "k-1");
        EXPECT_EQ(fields["api_key"], network::apiKey);
        // Parsed back keeping the members' order.
        nlohmann::ordered_json expected = {{"name", title},
                                           {"href", address},
                                           {"description", description},
                                           {"media", {{{"type", "image"}, {"src", thumbnail}, {"href", address}}}}};
        EXPECT_EQ(nlohmann::ordered_json::parse(fields["attachment"], nullptr, false).dump(), expected.dump());
        if (HasFailure())
            return;
        snapshot(std::string("share-facebook-stream-") + c.name);
        EXPECT_FALSE(engine(web).navigate(c.ending, WebViewNavigationType::Other));
        screen.wait(0.5);
        EXPECT_FALSE(dialogWebView()) << "the dialog closes";
        if (c.fails) {
            ASSERT_EQ(alerts().shown().size(), alertsBefore + 1);
            auto alert = alerts().shown().back();
            EXPECT_EQ(alert->title(), std::optional<std::string>("Post to Facebook Failed"));
            EXPECT_EQ(alert->message(), std::optional<std::string>("An error occured when posting this story to Facebook. Please try again later."));
            EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string> {"Ok"}));
            EXPECT_EQ(root->modalViewController(), share) << "stays until the alert is dismissed";
            alert->dismissWithClickedButtonIndex(0);
            screen.wait(0.5);
        } else {
            EXPECT_EQ(alerts().shown().size(), alertsBefore);
        }
        EXPECT_FALSE(root->modalViewController());
    }
}

} // namespace
} // namespace kw
