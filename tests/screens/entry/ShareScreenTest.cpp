/*
 * Drives the share screen through a headless window and checks what it does against a local HTTP
 * server that stands in for the link shortener and the social services. The fixture points each
 * service's environment variable at that server and writes an empty global.plist into a temporary
 * bundle. It presents each screen modally over a plain root controller and closes leftover service
 * dialogs on teardown. The tests cover the shortener's request and answers, its failures, the
 * tweet length rules, invalid input, Twitter sign-out and sign-in, and the Facebook first-name
 * preview, reading results from toolbar titles, view frames, captured log lines and recorded
 * requests.
 */
#include "screens/entry/ShareViewController.h"

#include "screens/views/ViewsFixture.h"
#include "support/TempBundle.h"
#include "support/TestHTTPServer.h"

#include "app/GlobalVariables.h"
#include "platform/Platform.h"
#include "platform/crypto/OAuth.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/headless/HeadlessAlertPresenter.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace kw {
namespace {

using test::TestHTTPServer;

// A shortener answer in the expected shape: the short address sits under
// results/nodeKeyVal/shortUrl, and the server sends it by default with status 200.
constexpr const char* bitlyAnswer = "<?xml version=\"1.0\"?><bitly><errorCode>0</errorCode><results><nodeKeyVal>"
                                    "<userHash>a1</userHash><shortUrl>http://bit.ly/a1B2</shortUrl></nodeKeyVal></results></bitly>";

// Closes the social network's dialogs left open over the window with their close boxes.
void closeServiceDialogs(View& view)
{
    // The loop runs over a copy, so a pressed close box can change the view tree without
    // disturbing the loop.
    auto subviews = view.subviews();
    for (auto& subview : subviews) {
        // Only a Button titled exactly "X" is pressed; its own subviews are not searched, while
        // every other view is searched recursively.
        if (auto* button = dynamic_cast<Button*>(subview.get()); button && button->currentTitle() == std::optional<std::string>("X"))
            button->sendActionsForControlEvents(ControlEventTouchUpInside);
        else
            closeServiceDialogs(*subview);
    }
}

// A share screen presented over a plain screen in the window, with the services pointed at a
// local server whose answers each test chooses.
class ShareScreenTest : public test::ViewsTest {
protected:
    // The service variables are set before configure() resets GlobalVariables, so the screens made
    // in the tests see the local server's address and the test credentials.
    ShareScreenTest()
    {
        setService("BITLY_URL", server.url(""));
        setService("BITLY_LOGIN", "gazette");
        setService("BITLY_API_KEY", "R_0123456789abcdef0123456789abcdef");
        setService("FACEBOOK_URL", server.url(""));
        setService("TWITTER_URL", server.url(""));
        // Writes an empty dictionary as global.plist into the temporary bundle, then resets
        // GlobalVariables.
        configure(Dictionary {});
        root = std::make_shared<ViewController>();
        screen.window()->setRootViewController(root);
        screen.settle();
    }
    // Dialogs are closed and the window settled before the root controller is released; then each
    // variable set through setService is removed. A key set twice is unset twice, which does no
    // harm.
    ~ShareScreenTest() override
    {
        closeServiceDialogs(*screen.window());
        screen.settle();
        screen.window()->setRootViewController(nullptr);
        for (auto& name : m_services)
            ::unsetenv(name.c_str());
        GlobalVariables::resetForTesting();
    }

    // Each key is recorded so the destructor can unset it, and later calls for the same key
    // overwrite the variable for the rest of the test.
    void setService(const std::string& key, const std::string& value)
    {
        m_services.push_back("KITEWING_SERVICE_" + key);
        ::setenv(m_services.back().c_str(), value.c_str(), 1);
    }
    // An ASSERT failure here returns only from this helper, and the test then carries on.
    void configure(Value plist)
    {
        ASSERT_TRUE(PropertyList::writeFile(m_bundle.path() / "global.plist", plist, PropertyList::Format::XML));
        GlobalVariables::resetForTesting();
    }
    // Holds the same mutex the server's handler reads under, so a test can change the answer
    // between requests.
    void answer(int status, std::string body)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_body = std::move(body);
    }
    std::vector<TestHTTPServer::Request> requests() { return server.requests(); }

    // Presents with animation and waits half a second for it to finish, then returns the same
    // pointer so a call can create, present and keep the screen in one line.
    std::shared_ptr<ShareViewController> present(std::shared_ptr<ShareViewController> share)
    {
        root->presentModalViewController(share, true);
        screen.wait(0.5);
        return share;
    }
    // Until the shortener's answer (or failure) has been taken in.
    void waitForShortening(ShareViewController& share)
    {
        // Either condition ends the wait: the toolbar gets its items once the shortener's answer
        // is handled, and the failure path dismisses the screen instead.
        ASSERT_TRUE(platform.runUntil([&] { return !share.toolBar()->items().empty() || !root->modalViewController(); }));
        screen.settle();
    }
    // A titled item gives its title, an untitled item with a custom view gives "(view)", and any
    // other item gives "-", so a whole toolbar can be compared as one vector.
    static std::vector<std::string> itemTitles(const Toolbar& toolbar)
    {
        std::vector<std::string> titles;
        for (auto& item : toolbar.items())
            titles.push_back(item->title().value_or(item->customView() ? "(view)" : "-"));
        return titles;
    }
    // The cast holds only while the headless platform supplies the web views.
    HeadlessWebViewProvider& cookies() { return static_cast<HeadlessWebViewProvider&>(*Platform::current()->webViews()); }
    HeadlessAlertPresenter& alerts() { return platform.alerts(); }
    // rfind(prefix, 0) == 0 is a starts-with test, so any query string after /restserver.php still
    // counts.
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
    // The handler copies the chosen answer under the lock first, so answer() can run at the same
    // time as a request.
    TestHTTPServer server { [this](const TestHTTPServer::Request& request, TestHTTPServer::Connection& connection) {
        int status;
        std::string body;
        {
            std::lock_guard lock(m_mutex);
            status = m_status;
            body = m_body;
        }
        // A target starting with /silent holds the connection for 1500 ms and sends nothing back,
        // which imitates a shortener that never answers.
        if (request.target.rfind("/silent", 0) == 0) {
            connection.pause(std::chrono::milliseconds(1500));
            return;
        }
        // Facebook REST calls always get status 200 and the current JSON rows, whatever answer()
        // last set.
        if (request.target.rfind("/restserver.php", 0) == 0) {
            std::string facebook;
            {
                std::lock_guard lock(m_mutex);
                facebook = m_facebookAnswer;
            }
            connection.respond(200, facebook, "application/json");
            return;
        }
        // Every other target, including /shorten, gets the status and body chosen with answer().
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
    // The address holds a space, '&', '=' and '#', so it comes back whole only if it is sent as a
    // single encoded query value.
    const std::string longURL = "http://gazette.example/a story?x=1&y=\xC3\xBC=2#part 3";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string address;
    };
    // Only the first case has the short address at results/nodeKeyVal/shortUrl; a shortUrl
    // elsewhere, an empty one, a body that is not XML and a 500 status each leave the long address
    // in the text.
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
        // The count taken before presenting lets the test require exactly one new request, the
        // shortening one, for each case.
        auto requestsBefore = requests().size();
        auto share = present(ShareViewController::create(ShareViewController::twitterService, std::string("River rises"), longURL));
        waitForShortening(*share);

        auto sent = requests();
        ASSERT_EQ(sent.size(), requestsBefore + 1);
        const std::string& target = sent.back().target;
        ASSERT_EQ(target.rfind("/shorten?", 0), 0u) << target;
        // The query is split at the first '?' and form-decoded, so each value is compared as it
        // was before encoding.
        auto query = oauth::formDecode(target.substr(target.find('?') + 1));
        EXPECT_EQ(oauth::formValue(query, "longUrl"), longURL);
        EXPECT_EQ(oauth::formValue(query, "version"), std::string("2.0.1"));
        EXPECT_EQ(oauth::formValue(query, "login"), std::string("gazette"));
        EXPECT_EQ(oauth::formValue(query, "apiKey"), std::string("R_0123456789abcdef0123456789abcdef"));
        EXPECT_EQ(oauth::formValue(query, "format"), std::string("xml"));

        // defaultURL keeps the long address even when a short one is shown in the message.
        EXPECT_EQ(share->defaultURL(), longURL);
        EXPECT_EQ(share->messageView()->text(), "River rises: " + c.address);
        // No authData is stored, so the screen is signed out and shows no post button.
        EXPECT_EQ(itemTitles(*share->toolBar()), (std::vector<std::string> {"Login to Twitter", "-", "Cancel"}));
        auto messages = capture.messages();
        EXPECT_NE(std::find(messages.begin(), messages.end(), "  SHAREVIEWCONROLLER - Bitly response is [" + c.address + "]"), messages.end());
        EXPECT_NE(std::find(messages.begin(), messages.end(), "FINISHING SETUP"), messages.end());
        EXPECT_NE(std::find(messages.begin(), messages.end(), "HIDING SEND BUTTON"), messages.end());
        EXPECT_EQ(root->modalViewController(), share);
        // Each screen is dismissed and given half a second to close before the next case presents
        // another over the same root.
        share->cancel();
        screen.wait(0.5);
    }
}

// A shortener that cannot be reached, or that never answers, ends in the failure handler: its log
// line, and the screen closes.
TEST_F(ShareScreenTest, ShorteningThatFailsClosesTheScreen)
{
    // The server exists only inside the braces; once it is destroyed, its address is one where
    // nothing answers any longer.
    std::string dead;
    {
        TestHTTPServer gone([](const TestHTTPServer::Request&, TestHTTPServer::Connection&) { });
        dead = gone.url("");
    }
    struct Case {
        const char* name;
        std::string base;
        double wait;
    };
    // The second case's base starts with /silent, so the shortening request reaches the handler
    // that holds the connection and never replies.
    const Case cases[] = {
        {"nobody there", dead, 0},
        {"never answers", server.url("/silent"), ShareViewController::shorteningTimeout},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        setService("BITLY_URL", c.base);
        LogCapture capture;
        auto share = present(ShareViewController::create(ShareViewController::twitterService, std::string("River rises"),
                                                         std::string("http://gazette.example/long/address")));
        // Waiting timeout − 1 seconds must leave the screen up; 1.5 seconds more puts the total at
        // the timeout plus 0.5, when it must have closed.
        if (c.wait > 0) {
            screen.wait(c.wait - 1);
            EXPECT_EQ(root->modalViewController(), share) << "still waiting";
            screen.wait(1.5);
        } else {
            ASSERT_TRUE(platform.runUntil([&] { return root->modalViewController() != share; }));
        }
        screen.wait(0.5);
        EXPECT_FALSE(root->modalViewController());
        auto messages = capture.messages();
        // The failure handler must run exactly once, even when the screen both times out and loses
        // its connection.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), " receivedDataError in ShareViewController."), 1);
        EXPECT_TRUE(share->toolBar()->items().empty());
    }
}

// When the address is shortened, and how the title is cut to fit beside it.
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
    // The cases mark the edges: a 20-character address with a 95-character title stays as it is, a
    // 21-character address or a 96-character title is shortened, and a 150-character title is cut
    // to 117 + "..." + ": " + the 18-character short address = 140 characters.
    const Case cases[] = {
        {"20 and 95: as it is", std::string(95, 't'), a20, false, std::string(95, 't') + ": " + a20},
        {"21: shortened", "Title", a21, true, "Title: http://bit.ly/a1B2"},
        {"96: shortened", std::string(96, 't'), a20, true, std::string(96, 't') + ": http://bit.ly/a1B2"},
        {"150: cut beside the short address", std::string(150, 't'), "h", true, std::string(117, 't') + "...: http://bit.ly/a1B2"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = requests().size();
        auto share = present(ShareViewController::create(ShareViewController::twitterService, c.title, c.address));
        waitForShortening(*share);
        // A text left as it is must make no request to the shortener.
        EXPECT_EQ(requests().size() - before, c.shortened ? 1u : 0u);
        EXPECT_EQ(share->messageView()->text(), c.text);
        share->cancel();
        screen.wait(0.5);
    }
    // With a 1-character address the shortener sends back a longer one: its own answer decides.
    answer(200, "<bitly><results><nodeKeyVal><shortUrl>h</shortUrl></nodeKeyVal></results></bitly>");
    auto share = present(ShareViewController::create(ShareViewController::twitterService, std::string(150, 't'), std::string("h")));
    waitForShortening(*share);
    // Here the short address is one character, so the title keeps 134 characters: 134 + 3 + 2 + 1
    // = 140.
    EXPECT_EQ(share->messageView()->text(), std::string(134, 't') + "...: h");
    EXPECT_EQ(share->characterCountLabel()->text(), "140");
    EXPECT_EQ(share->linkTitle(), std::string(134, 't') + "...");

    // Typing past 140 characters keeps the first 140, counted as characters.
    screen.type("\xC3\xA9\xC3\xA9");
    // The typed text would go past 140, so nothing is added and the count stays at 140.
    EXPECT_EQ(share->messageView()->text(), std::string(134, 't') + "...: h");
    EXPECT_EQ(share->characterCountLabel()->text(), "140");
    share->messageView()->setText("short");
    screen.type("\xE2\x82\xAC");
    // The text typed after "short" counts as one character, so the label reads 6 and not its byte
    // length.
    EXPECT_EQ(share->messageView()->text(), "short\xE2\x82\xAC");
    EXPECT_EQ(share->characterCountLabel()->text(), "6");
    share->cancel();
    screen.wait(0.5);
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
    // An empty string is invalid data, while a title that is std::nullopt produces no alert.
    const Case cases[] = {
        {"empty title", std::string(), std::string("http://g.example/1"), true},
        {"empty address", std::string("T"), std::string(), true},
        {"absent title", std::nullopt, std::string("http://g.example/1"), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shownBefore = alerts().shown().size();
        auto share = present(ShareViewController::create(ShareViewController::twitterService, c.title, c.url));
        // The alert must already be up once present() has waited half a second.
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
        // The screen stays up while the alert is showing and closes only after "Ok" is pressed.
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
    // The stored authData makes the new screen start signed in as "ann". Of the two cookies only
    // the one under /oauth is expected to go on logout.
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setString(ShareViewController::authDataKey, "oauth_token=t&oauth_token_secret=s&screen_name=ann");
    cookies().setCookie({"session", "1", "127.0.0.1", "/oauth"});
    cookies().setCookie({"other", "2", "127.0.0.1", "/elsewhere"});
    Application::shared().setStatusBarHidden(true);

    auto share = present(ShareViewController::create(ShareViewController::twitterService, std::string("Title"), std::string("http://g.x/1")));
    // The status bar is hidden when the screen is made, and the screen records that state.
    EXPECT_TRUE(share->hiddenStatusBar());
    EXPECT_TRUE(share->isLoggedInToTwitter());
    // With the bar hidden at creation the toolbar sits at y=20 and the message view is 190 tall;
    // the next screen, made with the bar shown, gets y=0 and a height of 170.
    EXPECT_EQ(share->toolBar()->frame(), (Rect {0, 20, 320, 44}));
    EXPECT_EQ(share->messageView()->frame(), (Rect {0, 74, 320, 190}));
    EXPECT_EQ(itemTitles(*share->toolBar()), (std::vector<std::string> {"Logout of Twitter", "-", "Post Tweet", "Cancel"}));
    EXPECT_EQ(share->cachedTwitterOAuthDataForUsername("ann"), "oauth_token=t&oauth_token_secret=s&screen_name=ann");
    Application::shared().setStatusBarHidden(false);

    // While signed in, the login button logs out.
    share->twitterLoginTapped();
    screen.wait(0.5);
    EXPECT_FALSE(share->isLoggedInToTwitter());
    EXPECT_FALSE(defaults.stringForKey(ShareViewController::authDataKey));
    EXPECT_EQ(share->cachedTwitterOAuthDataForUsername("ann"), "");
    EXPECT_EQ(itemTitles(*share->toolBar()), (std::vector<std::string> {"Login to Twitter", "-", "Cancel"}));
    // Only the cookie under /oauth is deleted; the one under /elsewhere must survive.
    ASSERT_EQ(cookies().cookies().size(), 1u);
    EXPECT_EQ(cookies().cookies()[0].name, "other");
    share->cancel();
    screen.wait(0.5);
    // The bar was shown again before cancelling, so finding it hidden proves the screen puts back
    // the state it saw at creation.
    EXPECT_TRUE(Application::shared().isStatusBarHidden()) << "back as it was when the screen was made";
    Application::shared().setStatusBarHidden(false);

    auto next = present(ShareViewController::create(ShareViewController::twitterService, std::string("Title"), std::string("http://g.x/1")));
    EXPECT_FALSE(next->isLoggedInToTwitter());
    EXPECT_EQ(next->toolBar()->frame(), (Rect {0, 0, 320, 44}));
    EXPECT_EQ(next->messageView()->frame(), (Rect {0, 74, 320, 170}));
    EXPECT_EQ(itemTitles(*next->toolBar()), (std::vector<std::string> {"Login to Twitter", "-", "Cancel"}));

    // Signing in (as the sign-in screen reports it) stores the data and shows the send button.
    next->storeCachedTwitterOAuthData("oauth_token=u&oauth_token_secret=v", "bob");
    next->authenticatedWithUsername("bob");
    screen.wait(0.5);
    EXPECT_EQ(defaults.stringForKey(ShareViewController::authDataKey), std::optional<std::string>("oauth_token=u&oauth_token_secret=v"));
    EXPECT_EQ(itemTitles(*next->toolBar()), (std::vector<std::string> {"Logout of Twitter", "-", "Post Tweet", "Cancel"}));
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
        // The stored session supplies uid 4242, which must appear in the FQL query the screen
        // sends.
        UserDefaults::standardUserDefaults().setObject(FacebookSession::userDefaultsKey,
                                                       Dictionary {{"api_key", key}, {"uid", std::int64_t(4242)}, {"session_key", "sk"},
                                                                   {"secret", "ss"}, {"expires", 0}});
        auto callsBefore = restCalls();
        auto share = ShareViewController::create(ShareViewController::facebookService, std::string("River rises"),
                                                 std::string("http://gazette.example/1"), key, std::string(32, 'b'), std::int64_t(7));
        share->setDescription("The valley's river rose overnight.");
        present(share);
        // The template id passed to create() is kept as given.
        EXPECT_EQ(share->facebookTemplateId(), 7);
        EXPECT_EQ(share->messageTitleLabel()->text(), "  Enter additional Facebook comments...");
        // The preview waits on the REST call, so the test polls for a new /restserver.php request
        // instead of waiting a fixed time.
        ASSERT_TRUE(platform.runUntil([&] { return restCalls() > callsBefore; }));
        screen.wait(0.5);
        // Frames are read only after all animations are finished, so they are the final positions.
        Animation::finishAll();
        EXPECT_EQ(itemTitles(*share->toolBar()), (std::vector<std::string> {"(view)", "-", "Post to Facebook", "Cancel"}));
        auto call = requests().back();
        auto fields = oauth::formDecode(call.body);
        EXPECT_EQ(oauth::formValue(fields, "method"), std::string("facebook.fql.query"));
        EXPECT_EQ(oauth::formValue(fields, "query"), std::string("SELECT first_name FROM user WHERE uid = 4242"));
        // With a first name the 50-high preview takes y 44–94, the 30-high title label moves to 94
        // and the message view to 124 with a height of 120; it still ends at 244, the same as 74 +
        // 170 without a preview.
        if (c.preview) {
            EXPECT_EQ(share->staticUpdateLabel()->text(), "  Message Preview:\n  \"Ann shared this link: River rises\"");
            EXPECT_EQ(share->staticUpdateLabel()->frame(), (Rect {0, 44, 320, 50}));
            EXPECT_EQ(share->messageTitleLabel()->frame(), (Rect {0, 94, 320, 30}));
            EXPECT_EQ(share->messageView()->frame(), (Rect {0, 124, 320, 120}));
            snapshot("share-facebook");
        } else {
            // A null first name or no rows leaves the label empty and the layout as it was before
            // the call.
            EXPECT_EQ(share->staticUpdateLabel()->text(), "");
            EXPECT_EQ(share->messageTitleLabel()->frame(), (Rect {0, 44, 320, 30}));
            EXPECT_EQ(share->messageView()->frame(), (Rect {0, 74, 320, 170}));
        }
        share->cancel();
        screen.wait(0.5);
    }
}

} // namespace
} // namespace kw
