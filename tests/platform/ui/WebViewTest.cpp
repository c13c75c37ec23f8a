/*
 * Tests of WebView on a headless engine: each load or navigation is first offered to the delegate,
 * then told as start and either finish or fail, history moves only where the delegate agrees,
 * scripts are answered in order, offline web loads fail, answers after the view is gone are
 * dropped, and kitewing-resource addresses map to bundle files. Recorder is the delegate that logs
 * each call as a line, and should() builds the line it writes for an offer. The WebViewTest
 * fixture wires a view to a recorder and reaches its headless backend through engine() to finish,
 * fail or navigate by hand. BundleResourceTest points Paths at temporary folders for each test.
 */
#include "platform/Platform.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Paths.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/ui/web/WebView.h"
#include "support/MainLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw {
namespace {

// What a screen hears from its web view, as one line per event, and what it answers.
struct Recorder final : WebViewDelegate {
    // One line per delegate call, in order; tests clear it before each step they check.
    std::vector<std::string> events;
    std::vector<std::string> refused; // addresses to refuse

    // The offer is logged before deciding, so a refused navigation still shows; a URL is refused
    // only on an exact match with an entry in refused.
    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) override
    {
        // The navigation type is written as its integer value.
        events.push_back("should " + url + " " + std::to_string(static_cast<int>(type)));
        for (auto& address : refused) {
            if (address == url)
                return false;
        }
        return true;
    }
    // Start, finish and fail each log one line; a failure carries its error text.
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
    void didFailLoadWithError(WebView&, const std::string& error) override { events.push_back("fail " + error); }
};

// Must build exactly the line Recorder writes at the top of shouldStartLoadWithRequest, or the
// comparisons fail.
std::string should(const std::string& url, WebViewNavigationType type)
{
    return "should " + url + " " + std::to_string(static_cast<int>(type));
}

class WebViewTest : public ::testing::Test {
protected:
    // Members are built before SetUp, so the view already exists when its delegate is set.
    void SetUp() override { view->setDelegate(recorder); }

    // The cast relies on the view's backend being a HeadlessWebView, as it is on the platform
    // these fixture tests run with.
    HeadlessWebView& engine() { return static_cast<HeadlessWebView&>(view->backend()); }

    std::shared_ptr<WebView> view = std::make_shared<WebView>(Rect(0, 0, 320, 400));
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(WebViewTest, EveryLoadIsOfferedFirstAndReportsWhatWebKitReports)
{
    // A web view reports itself as native, and has no address before its first load.
    EXPECT_TRUE(view->isNativeView());
    EXPECT_EQ(view->url(), std::nullopt);
    struct Case {
        std::function<void(WebView&)> load;
        std::string url; // what the page then says it shows
        std::optional<std::string> html;
    };
    // HTML with a base reports the base, HTML without one reports about:blank, and a request
    // records its URL with no HTML.
    const Case cases[] = {
        {[](WebView& v) { v.loadHTMLString("<p>hi</p>", std::string("http://example.com/base/")); }, "http://example.com/base/", "<p>hi</p>"},
        {[](WebView& v) { v.loadHTMLString("<p>no base</p>"); }, "about:blank", "<p>no base</p>"},
        {[](WebView& v) { v.loadRequest("http://example.com/page.html"); }, "http://example.com/page.html", std::nullopt},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.url);
        recorder->events.clear();
        row.load(*view);
        // Each load is offered with type Other and then starts; the finish comes only when the
        // engine is told to finish.
        EXPECT_EQ(recorder->events, (std::vector<std::string>{should(row.url, WebViewNavigationType::Other), "start"}));
        EXPECT_EQ(view->url(), row.url);
        EXPECT_TRUE(view->isLoading());
        // The engine keeps every load it was given, with the HTML for HTML loads.
        EXPECT_EQ(engine().loads().back().url, row.url);
        EXPECT_EQ(engine().loads().back().html, row.html);
        engine().finishLoad();
        // The second finish must add nothing: exactly one finish is logged and loading stops.
        engine().finishLoad(); // a finished load finishes once
        EXPECT_EQ(recorder->events.back(), "finish");
        EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "finish"), 1);
        EXPECT_FALSE(view->isLoading());
    }

    // A failure is told once, and is not also a finish.
    recorder->events.clear();
    view->loadRequest("http://unreachable.example/");
    // After a failure the later finish is ignored, so the log ends with the fail line alone.
    engine().failLoad("could not connect");
    engine().finishLoad();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{should("http://unreachable.example/", WebViewNavigationType::Other),
                                                          "start", "fail could not connect"}));
}

TEST_F(WebViewTest, ARefusedNavigationDoesNotStart)
{
    // One finished page, so history holds no earlier page to go back to.
    view->loadRequest("http://example.com/");
    engine().finishLoad();
    struct Case {
        std::string url;
        WebViewNavigationType type;
    };
    const Case cases[] = {
        {"http://example.com/link", WebViewNavigationType::LinkClicked},
        {"http://example.com/form", WebViewNavigationType::FormSubmitted},
        {"http://example.com/again", WebViewNavigationType::FormResubmitted},
        {"http://example.com/redirected", WebViewNavigationType::Other},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.url);
        recorder->refused = {row.url};
        recorder->events.clear();
        // Taken before the offer, to show a refusal adds no load.
        auto loads = engine().loads().size();
        // A refusal returns false, logs only the offer and leaves the address, loading state and
        // history untouched.
        EXPECT_FALSE(engine().navigate(row.url, row.type));
        EXPECT_EQ(recorder->events, (std::vector<std::string>{should(row.url, row.type)}));
        EXPECT_EQ(engine().loads().size(), loads);
        EXPECT_EQ(view->url(), "http://example.com/");
        EXPECT_FALSE(view->isLoading());
        EXPECT_FALSE(view->canGoBack());

        // The same navigation allowed goes ahead.
        recorder->refused.clear();
        recorder->events.clear();
        // Allowed, the same navigation returns true, starts and takes the address at once, before
        // finishing.
        EXPECT_TRUE(engine().navigate(row.url, row.type));
        EXPECT_EQ(recorder->events, (std::vector<std::string>{should(row.url, row.type), "start"}));
        EXPECT_EQ(view->url(), row.url);
        engine().finishLoad();
        // Going back to the first page makes each row start from it, so canGoBack is still false
        // at the next row's check.
        view->goBack();
        engine().finishLoad();
    }

    // Without a delegate every navigation is allowed.
    view->setDelegate({});
    EXPECT_TRUE(engine().navigate("http://example.com/free", WebViewNavigationType::LinkClicked));
}

TEST_F(WebViewTest, HistoryGoesBackAndForwardOnlyWhereTheDelegateAllows)
{
    const std::string one = "http://example.com/1", two = "http://example.com/2", three = "http://example.com/3";
    // Three finished pages put the view at the third with two behind it.
    for (auto& url : {one, two, three}) {
        view->loadRequest(url);
        engine().finishLoad();
    }
    EXPECT_TRUE(view->canGoBack());
    EXPECT_FALSE(view->canGoForward());

    recorder->events.clear();
    view->goBack();
    // Going back is offered with type BackForward and the earlier page's address.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{should(two, WebViewNavigationType::BackForward), "start"}));
    engine().finishLoad();
    view->goBack();
    engine().finishLoad();
    EXPECT_EQ(view->url(), one);
    EXPECT_FALSE(view->canGoBack());
    EXPECT_TRUE(view->canGoForward());
    recorder->events.clear();
    view->goBack(); // nowhere to go: nothing is asked
    EXPECT_TRUE(recorder->events.empty());

    // A refused step leaves the place in history as it was.
    recorder->refused = {two};
    // The refused step logs its offer only, and the view stays on the first page.
    view->goForward();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{should(two, WebViewNavigationType::BackForward)}));
    EXPECT_EQ(view->url(), one);
    EXPECT_FALSE(view->canGoBack());
    EXPECT_TRUE(view->canGoForward());
    recorder->refused.clear();

    view->goForward();
    engine().finishLoad();
    EXPECT_EQ(view->url(), two);
    recorder->events.clear();
    // A reload is offered as Reload for the current page.
    view->reload();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{should(two, WebViewNavigationType::Reload), "start"}));
    engine().finishLoad();
    // Reloading keeps the page ahead in history.
    EXPECT_TRUE(view->canGoForward());

    // A new page from the middle of history drops the pages ahead.
    view->loadRequest("http://example.com/new");
    engine().finishLoad();
    EXPECT_FALSE(view->canGoForward());
    view->goBack();
    EXPECT_EQ(view->url(), two);
}

TEST_F(WebViewTest, ScriptsAreRecordedAndAnsweredInOrder)
{
    std::vector<std::optional<std::string>> answers;
    // Two scripts wait for answers; the third is evaluated with no completion.
    view->evaluateJavaScript("document.title", [&](std::optional<std::string> result) { answers.push_back(result); });
    view->evaluateJavaScript("undefined", [&](std::optional<std::string> result) { answers.push_back(result); });
    view->evaluateJavaScript("window.scrollTo(0, 0)"); // nobody waits for this one
    // The engine records every script text, in the order evaluated.
    EXPECT_EQ(engine().scripts(), (std::vector<std::string>{"document.title", "undefined", "window.scrollTo(0, 0)"}));
    // Answers go to the waiting completions in evaluation order; the third answer has no
    // completion, so two are heard.
    engine().answerScript("Title");
    engine().answerScript(std::nullopt);
    engine().answerScript(std::nullopt);
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"Title", std::nullopt}));

}

// A backend whose script answers outlive it, as the web process's answers outlive a page.
struct Outliving final : WebViewProvider {
    // Shared between the provider and each backend it creates, so stored completions stay callable
    // after a backend is destroyed; the test calls them by index.
    std::shared_ptr<std::vector<std::function<void(std::optional<std::string>)>>> answers
        = std::make_shared<std::vector<std::function<void(std::optional<std::string>)>>>();

    // Loads and the address go to a headless engine; history, loading and script calls do nothing
    // or report false.
    struct Backend final : WebViewBackend {
        Backend(WebViewClient& client, Outliving& provider)
            : engine(client)
            , answers(provider.answers)
        {
        }
        void loadHTMLString(const std::string& html, const std::optional<std::string>& base) override { engine.loadHTMLString(html, base); }
        void loadRequest(const std::string& url) override { engine.loadRequest(url); }
        void stopLoading() override { }
        void goBack() override { }
        void goForward() override { }
        void reload() override { }
        bool canGoBack() const override { return false; }
        bool canGoForward() const override { return false; }
        bool isLoading() const override { return false; }
        std::optional<std::string> url() const override { return engine.url(); }
        void evaluateJavaScript(const std::string&, std::function<void(std::optional<std::string>)> completion) override
        {
            // Keeps the completion and does not call it; the test answers later through the
            // provider.
            answers->push_back(std::move(completion));
        }
        void setScalesPageToFit(bool) override { }
        void* nativeHandle() const override { return nullptr; }

        HeadlessWebView engine;
        std::shared_ptr<std::vector<std::function<void(std::optional<std::string>)>>> answers;
    };

    // Each backend shares this provider's list of answers.
    std::unique_ptr<WebViewBackend> createWebView(WebViewClient& client) override { return std::make_unique<Backend>(client, *this); }
    // This test keeps no cookies.
    void cookiesForURL(const std::string&, std::function<void(std::vector<WebCookie>)> completion) override { completion({}); }
    // The callback is run only when one is given.
    void deleteCookie(const WebCookie&, std::function<void()> done) override
    {
        if (done)
            done();
    }
};

// Offline, every page the view would fetch fails the way one from a server that cannot be reached
// does, whichever screen asked; a page the app hands over as text still shows, whatever its base.
TEST(WebViewOffline, WebAddressesFailAndTheAppsOwnPagesShow)
{
    struct Case {
        std::function<void(WebView&)> load;
        // The cases below: both web requests, the scheme in capitals too, fail offline, while HTML
        // handed over as text adds nothing after start in either mode.
        const char* event; // the event after "start"; nothing while the page is still loading
    };
    const Case cases[] = {
        { [](WebView& v) { v.loadRequest("http://example.com/story.html"); }, "fail No network connection." },
        { [](WebView& v) { v.loadRequest("HTTPS://example.com/"); }, "fail No network connection." },
        { [](WebView& v) { v.loadHTMLString("<p>stored story</p>", std::string("http://example.com/base/")); }, nullptr },
        { [](WebView& v) { v.loadHTMLString("<p>module page</p>"); }, nullptr },
    };
    // Each pass runs the cases on a main loop whose reachability is fixed to offline or to Wi-Fi.
    for (bool offline : { true, false }) {
        test::MainLoop main(std::make_shared<FixedReachability>(offline ? NetworkStatus::NotReachable : NetworkStatus::ReachableViaWiFiNetwork));
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(offline ? "offline " : "online ") + (c.event ? c.event : "shows"));
            auto view = std::make_shared<WebView>(Rect(0, 0, 320, 400));
            auto recorder = std::make_shared<Recorder>();
            view->setDelegate(recorder);
            c.load(*view);
            // Lets any deferred failure arrive before checking.
            main.loop().runUntilIdle();
            // The offer line is taken as recorded, so only start and the optional failure after it
            // are checked.
            std::vector<std::string> expected { recorder->events.front(), "start" };
            if (offline && c.event)
                expected.push_back(c.event);
            EXPECT_EQ(recorder->events, expected);
            // A view is still loading exactly when no failure was told.
            EXPECT_EQ(view->isLoading(), expected.size() == 2);
        }
    }

    // A load that fails offline tells only its own failure: the page that replaced it goes on.
    test::MainLoop main(std::make_shared<FixedReachability>(NetworkStatus::NotReachable, NetworkStatus::NotReachable));
    auto view = std::make_shared<WebView>(Rect(0, 0, 320, 400));
    auto recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
    // The web load is replaced by HTML before the loop runs, so after running, no fail is logged
    // and the view is still loading.
    view->loadRequest("http://example.com/first");
    view->loadHTMLString("<p>stored</p>");
    main.loop().runUntilIdle();
    EXPECT_TRUE(view->isLoading());
    EXPECT_EQ(std::count_if(recorder->events.begin(), recorder->events.end(), [](auto& e) { return e.starts_with("fail"); }), 0);
    // Nor does a view gone before its failure was due hear of it.
    view->loadRequest("http://example.com/second");
    // The view is released with the second load's failure still due; the loop then runs with no
    // view to tell, and no expectation follows.
    view.reset();
    main.loop().runUntilIdle();
}

TEST(WebViewLifetime, AnAnswerArrivingAfterTheViewIsGoneIsDropped)
{
    auto provider = std::make_shared<Outliving>();
    // The current facilities are copied with only the web views swapped for this provider; install
    // returns the platform it replaces, put back afterwards.
    auto facilities = Platform::current()->facilities();
    facilities.webViews = provider;
    auto previous = Platform::install(std::make_shared<Platform>(facilities));
    std::vector<std::string> heard;
    {
        auto view = std::make_shared<WebView>();
        view->evaluateJavaScript("first", [&](std::optional<std::string> result) { heard.push_back(result.value_or("none")); });
        view->evaluateJavaScript("second", [&](std::optional<std::string> result) { heard.push_back(result.value_or("none")); });
        (*provider->answers)[0]("while alive");
    }
    (*provider->answers)[1]("after the view went");
    Platform::install(previous);
    // Only the answer given while the view lived was heard; the later call reached no callback.
    EXPECT_EQ(heard, (std::vector<std::string>{"while alive"}));
}

TEST_F(WebViewTest, ScalingToFitIsPassedToTheEngine)
{
    EXPECT_FALSE(view->scalesPageToFit());
    // The setting is kept by the view and passed to the engine each time it changes.
    view->setScalesPageToFit(true);
    EXPECT_TRUE(view->scalesPageToFit());
    EXPECT_TRUE(engine().scalesPageToFit());
    view->setScalesPageToFit(false);
    EXPECT_FALSE(engine().scalesPageToFit());
    // The headless backend offers no native handle.
    EXPECT_EQ(view->nativeHandle(), nullptr);
}


// The app's resources as pages ask for them: the branded bundle's file first, then the generic
// one; nothing outside those folders, however the address is spelt.
class BundleResourceTest : public ::testing::Test {
protected:
    // Saves the current folders and points Paths at the temporary ones until TearDown restores
    // them.
    void SetUp() override
    {
        m_previousBundle = Paths::bundleFolder();
        m_previousGeneric = Paths::genericResourcesFolder();
        Paths::setBundleFolder(bundle.path());
        Paths::setGenericResourcesFolder(generic.path());
        std::filesystem::create_directories(bundle / "tabbar_images");
        std::filesystem::create_directories(generic / "sub dir");
        // The bundle also holds files the lookup must refuse: a dotfile and plists in either case.
        for (auto* name : {"play-button.jpg", "global.plist", "Info.PLIST", ".hidden.png", "tabbar_images/news.png"})
            std::ofstream(bundle / name) << "branded";
        // One generic name has a space, non-ASCII UTF-8 bytes and a '#', which the address must
        // percent-encode.
        for (auto* name : {"play-button.jpg", "back.png", "sub dir/caf\xc3\xa9 #1.png"})
            std::ofstream(generic / name) << "generic";
        std::ofstream(outside / "secret.txt") << "private";
        // A link inside the bundle to a file outside both folders; naming it must find no file.
        std::filesystem::create_symlink(outside / "secret.txt", bundle / "link.png");
    }
    void TearDown() override
    {
        Paths::setBundleFolder(m_previousBundle);
        Paths::setGenericResourcesFolder(m_previousGeneric);
    }

    test::TempFolder bundle;
    test::TempFolder generic;
    test::TempFolder outside;

private:
    std::filesystem::path m_previousBundle;
    std::filesystem::path m_previousGeneric;
};

TEST_F(BundleResourceTest, NamesBecomeAddressesAndBackIntoTheirFiles)
{
    // play-button.jpg exists in both folders and the branded one wins; back.png exists only in the
    // generic one. The encoded row turns the space into %20, the UTF-8 bytes into %C3%A9 and '#'
    // into %23.
    struct Case {
        std::string name;
        std::string url;
        bool branded; // the branded bundle's file, else the generic one
    };
    const Case cases[] = {
        {"play-button.jpg", "kitewing-resource:///play-button.jpg", true},
        {"back.png", "kitewing-resource:///back.png", false},
        {"tabbar_images/news.png", "kitewing-resource:///tabbar_images/news.png", true},
        {"sub dir/caf\xc3\xa9 #1.png", "kitewing-resource:///sub%20dir/caf%C3%A9%20%231.png", false},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WebView::bundleResourceURL(row.name), row.url);
        auto file = WebView::bundleResourcePath(row.url);
        ASSERT_TRUE(file);
        // Compares the files themselves, so a different spelling of the same path still matches.
        EXPECT_TRUE(std::filesystem::equivalent(*file, (row.branded ? bundle : generic) / row.name));
    }
    // Queries and fragments, and the scheme in capitals, name the same file.
    for (auto* url : {"kitewing-resource:///back.png?v=2", "kitewing-resource:///back.png#top", "KITEWING-RESOURCE:///back.png"}) {
        // Each of these forms must resolve to the generic back.png.
        auto file = WebView::bundleResourcePath(url);
        ASSERT_TRUE(file) << url;
        EXPECT_TRUE(std::filesystem::equivalent(*file, generic / "back.png")) << url;
    }
}

TEST_F(BundleResourceTest, HostileOrUnknownAddressesNameNoFile)
{
    using namespace std::string_literals;
    std::string outsideFile = (outside / "secret.txt").string();
    // Among the cases: malformed or host-bearing addresses, other schemes, missing files and
    // folders, absolute or climbing paths, dot segments, doubled or trailing slashes, encoded
    // slashes and dots, backslashes, raw or encoded NUL, control characters, broken percent
    // escapes, hidden or plist files and the outward link.
    const std::string cases[] = {
        "",
        "kitewing-resource:///",
        "kitewing-resource://",
        "kitewing-resource:play-button.jpg",
        "kitewing-resource://host/play-button.jpg",
        "file:///etc/hostname",
        "file://" + outsideFile,
        "http://example.com/play-button.jpg",
        "kitewing-resource:///missing.png",
        "kitewing-resource:///tabbar_images",
        "kitewing-resource:////etc/hostname",
        "kitewing-resource:///" + outsideFile,
        "kitewing-resource:///../" + outsideFile.substr(1),
        "kitewing-resource:///tabbar_images/../play-button.jpg",
        "kitewing-resource:///./play-button.jpg",
        "kitewing-resource:///tabbar_images//news.png",
        "kitewing-resource:///tabbar_images/news.png/",
        "kitewing-resource:///%2e%2e/%2e%2e/etc/hostname",
        "kitewing-resource:///..%2fetc%2fhostname",
        "kitewing-resource:///tabbar_images%2Fnews.png",
        "kitewing-resource:///%2Fetc%2Fhostname",
        "kitewing-resource:///play-button%2ejpg",
        "kitewing-resource:///..\\play-button.jpg",
        "kitewing-resource:///play-button.jpg%00.png",
        "kitewing-resource:///play-button.jpg\0.png"s,
        "kitewing-resource:///play-button.jpg%0a",
        "kitewing-resource:///play-button.jp%g",
        "kitewing-resource:///play-button.jpg%",
        "kitewing-resource:///play-button.jpg%4",
        "kitewing-resource:///.hidden.png",
        "kitewing-resource:///global.plist",
        "kitewing-resource:///Info.PLIST",
        "kitewing-resource:///link.png",
    };
    // Every case must give no file; the address is printed with any failure.
    for (auto& url : cases)
        EXPECT_EQ(WebView::bundleResourcePath(url), std::nullopt) << url;
}

} // namespace
} // namespace kw
