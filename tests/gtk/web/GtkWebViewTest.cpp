/*
 * Tests the GTK and WebKit backend of the app's WebView against a local HTTP server, on a real
 * display. For each test the fixture builds a test Desktop with the GTK web view provider and a
 * reachability the test can switch. It also starts a server and shows a WebView in its own window,
 * with a Recorder as its delegate. Tests drive the view by loading pages, running scripts and
 * moving through history, then spin the desktop's main loop with runUntil or runFor. They check
 * what the Recorder heard, what the server was asked and the engine's settings. Helpers at the end
 * read /proc to count web processes and resident memory of this process and its descendants.
 */
#include "feed/model/Entry.h"
#include "feed/model/Feed.h"
#include "feed/parse/FeedDecoding.h"
#include "platform/Platform.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/ui/web/WebView.h"
#include "screens/entry/EntryPage.h"
#include "support/Desktop.h"
#include "support/TempFolder.h"
#include "support/TestHTTPServer.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <dirent.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// JavaScriptCore, in this process for script results, releases a std::shared_ptr of its own type
// through the instrumented copy of the library's reference counting in this executable; its type
// information is private to the library, so the vptr check cannot see that the object is of that
// type and stops the test. The suppression names only that reference count.
namespace {
// Builds, at compile time, the text "suppressions=" followed by this source's folder and then
// "ubsan.supp". The array is sized for the whole file path, so the shorter folder leaves zeros at
// the end, and these end the C string. Example: a __FILE__ of "a/b/T.cpp" gives
// "suppressions=a/b/ubsan.supp". With no slash, rfind gives npos, npos plus one is zero, and the
// folder is empty.
constexpr auto ubsanOptions = [] {
    constexpr std::string_view file = __FILE__;
    constexpr std::string_view prefix = "suppressions=";
    constexpr std::string_view name = "ubsan.supp";
    // The empty braces zero-fill the array, and the extra byte guarantees a terminator even when
    // every other byte is used.
    std::array<char, prefix.size() + file.size() + name.size() + 1> options {};
    auto folder = file.substr(0, file.rfind('/') + 1);
    auto out = std::copy(prefix.begin(), prefix.end(), options.begin());
    out = std::copy(folder.begin(), folder.end(), out);
    std::copy(name.begin(), name.end(), out);
    return options;
}();
}

// The UndefinedBehaviorSanitizer runtime calls this hook for its default options. Returning the
// array points it at the suppression file next to this source.
extern "C" const char* __ubsan_default_options()
{
    return ubsanOptions.data();
}

namespace kw {
namespace {

using namespace std::chrono_literals;

// What a screen would hear from its web view, and what it answers to navigations.
struct Recorder final : WebViewDelegate {
    // One navigation as it was offered to shouldStartLoadWithRequest, kept in order in offers.
    struct Offer {
        std::string url;
        WebViewNavigationType type;
    };
    std::vector<Offer> offers;
    int started = 0;
    int finished = 0;
    std::vector<std::string> failures;
    // The answer given to every offer. Tests set it to false so that navigations are refused
    // before they load.
    bool allow = true;

    // Records the offer before answering, so refused navigations are still seen by the tests.
    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) override
    {
        offers.push_back({url, type});
        return allow;
    }
    void webViewDidStartLoad(WebView&) override { ++started; }
    void webViewDidFinishLoad(WebView&) override { ++finished; }
    void didFailLoadWithError(WebView&, const std::string& error) override { failures.push_back(error); }
};

// A PNG of a size the page can report back.
std::string pngOfWidth(int width)
{
    // The height of 23 is arbitrary. Only the width is read back, through the image's
    // naturalWidth.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, 23);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    // Encodes the image as PNG into a buffer that GLib allocates. The bytes are copied into the
    // string before the buffer is freed.
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// Holds one image relative to the base address, a link in the same window, a link with target
// _blank, and a GET form. Submitting the form goes to /submitted?q=kite.
const char* const page = R"(<!DOCTYPE html><html><body>
<img src="pic.png">
<a href="/next.html">next</a>
<a id="blank" href="/blank.html" target="_blank">elsewhere</a>
<form action="/submitted" method="get"><input name="q" value="kite"></form>
</body></html>)";

// A web view of the desktop backend in a window of its own, talking to a local server.
class GtkWebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::Desktop::available())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        // The fixture's network object is the desktop's reachability, so a test can go offline by
        // calling setOffline on it.
        m_desktop = std::make_unique<test::Desktop>(test::Desktop::Choices{.webViews = createGtkWebViewProvider(), .reachability = network});
        // Drops the query before matching. Only /page/pic.png returns the PNG that is 37 wide,
        // which is the base /page/ plus the page's relative pic.png. Any .html path, and
        // /submitted, echoes its path as the body. Example: "/submitted?q=kite" becomes
        // "/submitted", which answers "<html><body>/submitted</body></html>". Everything else gets
        // a 404.
        m_server = std::make_unique<test::TestHTTPServer>([png = pngOfWidth(37)](const auto& request, auto& connection) {
            std::string path = request.target.substr(0, request.target.find('?'));
            if (path == "/page/pic.png")
                connection.respond(200, png, "image/png");
            else if (path.ends_with(".html") || path == "/submitted")
                connection.respond(200, "<html><body>" + path + "</body></html>", "text/html");
            else
                connection.respond(404, "", "text/plain");
        });
        // The view is put in a 500 by 400 window and presented, so its widget gets a real width.
        // The scaling test depends on that width.
        webView = std::make_shared<WebView>(Rect(0, 0, 500, 400));
        webView->setDelegate(recorder);
        m_window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(m_window, 500, 400);
        gtk_window_set_child(m_window, GTK_WIDGET(webView->nativeHandle()));
        gtk_window_present(m_window);
    }

    void TearDown() override
    {
        // m_window is still null when SetUp skipped for lack of a display. Teardown goes in
        // reverse order of creation: window, view, server, desktop.
        if (m_window)
            gtk_window_destroy(m_window);
        webView.reset();
        m_server.reset();
        m_desktop.reset();
    }

    test::Desktop& desktop() { return *m_desktop; }
    test::TestHTTPServer& server() { return *m_server; }
    WebKitWebView* native() const { return WEBKIT_WEB_VIEW(webView->nativeHandle()); }

    // Matches by prefix on the full target, query included. requested("/submitted") is true for
    // "/submitted?q=kite".
    bool requested(const std::string& path) const
    {
        for (auto& request : m_server->requests()) {
            if (request.target.starts_with(path))
                return true;
        }
        return false;
    }

    // Loads the test page with a base address on the server and waits for it to finish.
    void loadPage()
    {
        // Compares against the count from before this load, so loadPage can run several times in
        // one test.
        int finishedBefore = recorder->finished;
        webView->loadHTMLString(page, server().url("/page/"));
        // Stops on finish or on any failure. The next assertion reports the failure's text.
        ASSERT_TRUE(desktop().runUntil([&] { return recorder->finished > finishedBefore || !recorder->failures.empty(); }));
        ASSERT_TRUE(recorder->failures.empty()) << recorder->failures.front();
    }

    // Spins the loop until the callback fires. It returns nullopt both when the script's value is
    // none and when no answer came in time.
    std::optional<std::string> evaluate(const std::string& script)
    {
        bool answered = false;
        std::optional<std::string> result;
        webView->evaluateJavaScript(script, [&](std::optional<std::string> value) {
            answered = true;
            result = std::move(value);
        });
        EXPECT_TRUE(desktop().runUntil([&] { return answered; })) << script;
        return result;
    }

    // Shared with the view through setDelegate. Tests read its counters directly.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<WebView> webView;
    std::shared_ptr<FixedReachability> network = std::make_shared<FixedReachability>();

private:
    std::unique_ptr<test::Desktop> m_desktop;
    std::unique_ptr<test::TestHTTPServer> m_server;
    GtkWindow* m_window = nullptr;
};

TEST_F(GtkWebViewTest, AnHTMLStringLoadsOnceWithRelativeAddressesResolvedAgainstItsBase)
{
    loadPage();
    // Only the main document is offered, with type Other. The image fetch is not a navigation and
    // produces no offer.
    ASSERT_EQ(recorder->offers.size(), 1u);
    EXPECT_EQ(recorder->offers[0].url, server().url("/page/"));
    EXPECT_EQ(recorder->offers[0].type, WebViewNavigationType::Other);
    EXPECT_EQ(webView->url(), server().url("/page/"));
    EXPECT_FALSE(webView->isLoading());
    EXPECT_TRUE(requested("/page/pic.png"));
    // The page's image came from the server, relative to the base address.
    EXPECT_EQ(evaluate("document.querySelector('img').naturalWidth"), "37");
    // Keeps the loop running a while longer, so a late second start or finish would show in the
    // counts.
    desktop().runFor(300ms);
    EXPECT_EQ(recorder->started, 1);
    EXPECT_EQ(recorder->finished, 1);
}

TEST_F(GtkWebViewTest, ScriptResultsArriveAsTextOrNone)
{
    loadPage();
    struct Case {
        const char* script;
        std::optional<std::string> result;
    };
    // Strings, numbers and booleans come back as their text, and an empty string stays empty.
    // Undefined, null, void, a thrown error, an unknown name and a syntax error all give nullopt.
    const Case cases[] = {
        {"'a string, as it is'", "a string, as it is"},
        {"document.querySelector('input').value", "kite"},
        {"6 * 7", "42"},
        {"true", "true"},
        {"''", ""},
        {"undefined", std::nullopt},
        {"null", std::nullopt},
        {"void document.title", std::nullopt},
        {"throw new Error('broken')", std::nullopt},
        {"noSuchName.property", std::nullopt},
        {"this is not a script", std::nullopt},
    };
    for (auto& row : cases)
        EXPECT_EQ(evaluate(row.script), row.result) << row.script;
}

TEST_F(GtkWebViewTest, NavigationsAreOfferedWithTheirKindAndRefusedOnesDoNotLoad)
{
    struct Case {
        const char* script;
        std::string path;
        WebViewNavigationType type;
    };
    // Each row is a script that starts a navigation, the server path it should offer and its kind.
    // The _blank link is also a LinkClicked.
    const Case cases[] = {
        {"document.querySelector('a').click()", "/next.html", WebViewNavigationType::LinkClicked},
        {"document.getElementById('blank').click()", "/blank.html", WebViewNavigationType::LinkClicked},
        {"document.forms[0].submit()", "/submitted?q=kite", WebViewNavigationType::FormSubmitted},
    };
    loadPage();
    for (auto& row : cases) {
        SCOPED_TRACE(row.script);
        // Refused pass: each row clears the offers and waits for its own first offer. After 300 ms
        // it checks that nothing else happened: started stays at the 1 from loadPage, the address
        // stays the base, and the server never saw the path.
        recorder->allow = false;
        recorder->offers.clear();
        evaluate(row.script);
        // Offers arrive asynchronously after the script's answer, so the test waits for them.
        ASSERT_TRUE(desktop().runUntil([&] { return !recorder->offers.empty(); }));
        EXPECT_EQ(recorder->offers[0].url, server().url(row.path));
        EXPECT_EQ(recorder->offers[0].type, row.type);
        desktop().runFor(300ms);
        EXPECT_EQ(recorder->offers.size(), 1u);
        EXPECT_EQ(recorder->started, 1);
        EXPECT_EQ(webView->url(), server().url("/page/"));
        // The query is dropped before checking the server. Example: "/submitted?q=kite" checks
        // "/submitted".
        EXPECT_FALSE(requested(row.path.substr(0, row.path.find('?'))));
        EXPECT_FALSE(webView->isLoading());
    }

    // Allowed, each goes ahead in this view (there are no other windows), asked once.
    for (auto& row : cases) {
        SCOPED_TRACE(row.script);
        recorder->allow = true;
        // Each row reloads the test page, because the previous row navigated away from it. The
        // _blank link also loads in this same view.
        loadPage();
        recorder->offers.clear();
        int finishedBefore = recorder->finished;
        evaluate(row.script);
        ASSERT_TRUE(desktop().runUntil([&] { return recorder->finished > finishedBefore; }));
        // An allowed navigation is still offered only once.
        ASSERT_EQ(recorder->offers.size(), 1u);
        EXPECT_EQ(recorder->offers[0].type, row.type);
        EXPECT_EQ(webView->url(), server().url(row.path));
        EXPECT_TRUE(requested(row.path));
        EXPECT_TRUE(recorder->failures.empty());
    }
}

TEST_F(GtkWebViewTest, HistoryGoesBackAndForwardThroughTheDelegate)
{
    // finished counts up from 1 to 4, one per completed load: two loads, back, then reload. Going
    // back reports BackForward and reloading reports Reload.
    webView->loadRequest(server().url("/one.html"));
    ASSERT_TRUE(desktop().runUntil([&] { return recorder->finished == 1; }));
    EXPECT_FALSE(webView->canGoBack());
    webView->loadRequest(server().url("/two.html"));
    ASSERT_TRUE(desktop().runUntil([&] { return recorder->finished == 2; }));
    EXPECT_TRUE(webView->canGoBack());
    EXPECT_FALSE(webView->canGoForward());

    webView->goBack();
    ASSERT_TRUE(desktop().runUntil([&] { return recorder->finished == 3; }));
    EXPECT_EQ(webView->url(), server().url("/one.html"));
    EXPECT_EQ(recorder->offers.back().type, WebViewNavigationType::BackForward);
    EXPECT_TRUE(webView->canGoForward());

    webView->reload();
    ASSERT_TRUE(desktop().runUntil([&] { return recorder->finished == 4; }));
    EXPECT_EQ(recorder->offers.back().type, WebViewNavigationType::Reload);

    // Refusing the way forward leaves the page where it is.
    recorder->allow = false;
    // Snapshots the offer count, then waits for a new offer, for /two.html. Refused, it starts no
    // fifth load and the address stays /one.html.
    auto offered = recorder->offers.size();
    webView->goForward();
    ASSERT_TRUE(desktop().runUntil([&] { return recorder->offers.size() > offered; }));
    EXPECT_EQ(recorder->offers.back().url, server().url("/two.html"));
    desktop().runFor(300ms);
    EXPECT_EQ(recorder->started, 4);
    EXPECT_EQ(webView->url(), server().url("/one.html"));
}

TEST_F(GtkWebViewTest, AnUnreachableAddressFailsAndDoesNotFinish)
{
    // A port that was just given up: nothing listens there.
    auto closed = std::make_unique<test::TestHTTPServer>([](const auto&, auto&) { });
    // Takes a free port by starting a server, keeping its address and destroying it, so nothing
    // listens there.
    std::string unreachable = closed->url("/nothing-listens-here");
    closed.reset();
    webView->loadRequest(unreachable);
    // The failure carries text and is told once. The load started once, never finished, and is no
    // longer loading.
    ASSERT_TRUE(desktop().runUntil([&] { return !recorder->failures.empty(); }));
    EXPECT_FALSE(recorder->failures[0].empty());
    desktop().runFor(300ms);
    EXPECT_EQ(recorder->failures.size(), 1u);
    EXPECT_EQ(recorder->started, 1);
    EXPECT_EQ(recorder->finished, 0);
    EXPECT_FALSE(webView->isLoading());

    // Stopping a load is the app's own doing: no failure told.
    test::TestHTTPServer stalling([](const auto&, auto& connection) { connection.pause(10s); });
    // The stalling server pauses each connection for 10 s, so the load is still in progress when
    // stopLoading is called. failures stays at the 1 from the first half.
    webView->loadRequest(stalling.url("/slow.html"));
    ASSERT_TRUE(desktop().runUntil([&] { return recorder->started == 2; }));
    webView->stopLoading();
    desktop().runFor(300ms);
    EXPECT_EQ(recorder->failures.size(), 1u);
    EXPECT_EQ(recorder->finished, 0);
    stalling.stop();
}

// Offline, no page reaches the network: not an address the app loads, nor what a page given as
// text asks of the web, while that page and the app's own resources still show. Back online, the
// same view loads from the server again.
TEST_F(GtkWebViewTest, OfflineNothingReachesTheServerAndTheAppsOwnPagesShow)
{
    // Goes offline before anything loads, so even the first page is shown offline.
    network->setOffline();
    std::string html = "<html><body><p id='story'>stored story</p>"
                       "<img id='resource' src='" + WebView::bundleResourceURL("play-button.jpg") + "'>"
                       "<img id='web' src='pic.png'>"
                       "</body></html>";
    // A page given as text still finishes offline. Its bundled image loads (naturalWidth above 0)
    // and its web image does not (0).
    webView->loadHTMLString(html, server().url("/page/"));
    ASSERT_TRUE(desktop().runUntil([&] { return recorder->finished == 1 || !recorder->failures.empty(); }));
    EXPECT_TRUE(recorder->failures.empty()) << recorder->failures.front();
    EXPECT_EQ(evaluate("document.getElementById('story').innerText"), "stored story");
    EXPECT_EQ(evaluate("document.getElementById('resource').naturalWidth > 0"), "true");
    EXPECT_EQ(evaluate("document.getElementById('web').naturalWidth"), "0");

    webView->loadRequest(server().url("/story.html"));
    ASSERT_TRUE(desktop().runUntil([&] { return !recorder->failures.empty(); }));
    // An address load offline fails with exactly Platform::noNetworkMessage and does not finish.
    // The server's request list is still empty, so neither the image nor the page reached it.
    EXPECT_EQ(recorder->failures, std::vector<std::string> { Platform::noNetworkMessage });
    desktop().runFor(300ms);
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_TRUE(server().requests().empty()) << server().requests().front().target;

    // Back online, the same view loads from the server, and no second failure is added.
    network->setWiFi();
    webView->loadRequest(server().url("/story.html"));
    ASSERT_TRUE(desktop().runUntil([&] { return recorder->finished == 2 || recorder->failures.size() > 1; }));
    EXPECT_EQ(recorder->failures.size(), 1u);
    EXPECT_TRUE(requested("/story.html"));
}

TEST_F(GtkWebViewTest, PagesCannotReadLocalFiles)
{
    // A file is no page: the view refuses to show one, even when the app itself asks.
    test::TempFolder folder;
    std::ofstream(folder / "secret.txt") << "private";
    std::ofstream(folder / "page.html") << "<html><body>local</body></html>";
    // Asking for a file: page starts and finishes nothing. The script check only requires that the
    // body's text is not the file's.
    webView->loadRequest("file://" + (folder / "page.html").string());
    desktop().runFor(500ms);
    EXPECT_EQ(recorder->started, 0);
    EXPECT_EQ(recorder->finished, 0);
    EXPECT_NE(evaluate("document.body ? document.body.innerText : ''"), "local");
    // And were one shown, the engine would not let it read the files beside it.
    WebKitSettings* settings = webkit_web_view_get_settings(native());
    EXPECT_FALSE(webkit_settings_get_allow_file_access_from_file_urls(settings));
    EXPECT_FALSE(webkit_settings_get_allow_universal_access_from_file_urls(settings));
    // Also asserts that the view never uses hardware acceleration.
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

TEST_F(GtkWebViewTest, PagesOfAnyOriginShowTheAppsResourcesButNoLocalFiles)
{
    // The entry page's case: its base is a feed's web address, its play button the app's own.
    auto local = Paths::resource("play-button.jpg");
    ASSERT_TRUE(local);
    // Four images: the bundled resource, which loads; a missing resource; a resource address
    // climbing out with an encoded "..", and a file: address of the same file. Only the first gets
    // a width.
    std::string html = "<html><body>"
                       "<img id='resource' src='" + WebView::bundleResourceURL("play-button.jpg") + "'>"
                       "<img id='missing' src='" + WebView::bundleResourceURL("no-such-image.png") + "'>"
                       "<img id='climbing' src='kitewing-resource:///%2e%2e/bundle/play-button.jpg'>"
                       "<img id='file' src='file://" + local->string() + "'>"
                       "</body></html>";
    int finishedBefore = recorder->finished;
    webView->loadHTMLString(html, server().url("/page/"));
    ASSERT_TRUE(desktop().runUntil([&] { return recorder->finished > finishedBefore; }));
    // Every image has loaded or failed by the time the page has finished.
    EXPECT_EQ(evaluate("document.getElementById('resource').naturalWidth > 0"), "true");
    EXPECT_EQ(evaluate("document.getElementById('resource').complete"), "true");
    for (auto* id : {"missing", "climbing", "file"})
        EXPECT_EQ(evaluate(std::string("document.getElementById('") + id + "').naturalWidth"), "0") << id;

    // Nor can a script read a local file.
    const std::string reads[] = {
        "file://" + local->string(),
        "file:///etc/hostname",
    };
    for (auto& address : reads) {
        // Synchronous XMLHttpRequest: a throw gives 'refused', while a successful read would give
        // 'read' and its length.
        std::string script = "try { const r = new XMLHttpRequest(); r.open('GET', '" + address
            + "', false); r.send(); 'read ' + r.responseText.length } catch (e) { 'refused' }";
        EXPECT_EQ(evaluate(script), "refused") << address;
    }
    // The asynchronous way fails the same.
    bool answered = false;
    std::optional<std::string> result;
    // fetch settles later, so the script returns 1 at once and leaves its outcome in
    // window.fetchResult for the loop below to poll.
    webView->evaluateJavaScript("window.fetchResult = 'pending';"
                                "fetch('file://" + local->string() + "').then(r => r.text()).then("
                                "t => { window.fetchResult = 'read ' + t.length }, e => { window.fetchResult = 'refused' }); 1");
    // Each check asks for window.fetchResult again and runs the loop for 50 ms. An answer counts
    // only once it is no longer 'pending'.
    ASSERT_TRUE(desktop().runUntil([&] {
        if (answered)
            return true;
        webView->evaluateJavaScript("window.fetchResult", [&](std::optional<std::string> value) {
            if (value != "pending") {
                answered = true;
                result = value;
            }
        });
        desktop().runFor(50ms);
        return answered;
    }));
    EXPECT_EQ(result, "refused");
    WebKitSettings* settings = webkit_web_view_get_settings(native());
    EXPECT_FALSE(webkit_settings_get_allow_file_access_from_file_urls(settings));
    EXPECT_FALSE(webkit_settings_get_allow_universal_access_from_file_urls(settings));
}

// A feed claiming a file: base gets no file: origin for its stories: the story page's origin is
// its web site, and what the story's markup probes of the local files fails.
TEST_F(GtkWebViewTest, AStoryOfAFeedWithAFileBaseHasItsWebSitesOriginAndReachesNoFiles)
{
    std::string site = server().url("/");
    // The feed's xml:base is the file root. The channel link is the server site, and the item link
    // is the relative "story.html". The description holds an image, a script probing a file and an
    // iframe of a file.
    std::string document = R"(<rss version="2.0" xml:base="file:///"><channel><title>Probe</title><link>)" + site
        + R"(</link><item><title>Probe</title><link>story.html</link><description><![CDATA[<img src="pic.png">)"
          R"(<script src="file:///etc/hostname" onload="window.probe='exists'" onerror="window.probe='refused'"></script>)"
          R"(<iframe id="frame" src="file:///etc/passwd"></iframe>]]></description></item></channel></rss>)";
    // parseFeedBody takes raw bytes, so the text is viewed as a span of uint8_t.
    auto feed = parseFeedBody(std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));
    ASSERT_TRUE(feed && feed->entryCount() == 1);
    auto& entry = *feed->entries()[0];
    // The test depends on the entry using its host. The built story's base, plus a trailing slash,
    // must equal the site, so the base is the site without that slash.
    ASSERT_TRUE(entry.useHost());
    auto story = EntryPage::build(*feed, entry, Value(), Value());
    ASSERT_TRUE(story.baseURL);
    EXPECT_EQ(*story.baseURL + "/", site);

    int finishedBefore = recorder->finished;
    webView->loadHTMLString(story.html, story.baseURL);
    ASSERT_TRUE(desktop().runUntil([&] { return recorder->finished > finishedBefore; }));
    // value_or gives a comparable string even when no origin came back.
    EXPECT_EQ(evaluate("location.origin").value_or("(none)") + "/", site);
    // The page's load waits for its scripts: by now the probe has answered.
    EXPECT_EQ(evaluate("window.probe"), "refused");
    // The frame never shows the file: refused as a load, and unreadable besides.
    EXPECT_EQ(evaluate("(function () { try { const d = document.getElementById('frame').contentDocument;"
                       " return d && d.body && d.body.innerText.indexOf('root:') >= 0 ? 'read' : 'not read'; }"
                       " catch (e) { return 'not read'; } })()"),
              "not read");
}

// A story's link or a page's script can ask for a file:, data: or javascript: page; none loads.
// A touched link of a kind the engine refuses without asking still says so.
TEST_F(GtkWebViewTest, OnlyWebPagesLoad)
{
    loadPage();
    // Non-web addresses loaded directly by the app each leave the view on the test page.
    for (const char* address : {"file:///etc/passwd", "data:text/html,<b>data</b>", "about:config"}) {
        SCOPED_TRACE(address);
        webView->loadRequest(address);
        desktop().runFor(300ms);
        EXPECT_EQ(webView->url(), server().url("/page/"));
    }

    // Collects log messages from here on, so a refusal the engine makes without offering can be
    // seen.
    LogCapture log;
    // A created file: link is clicked from script. The engine refuses it without an offer, and the
    // view logs that it refused the address.
    evaluate("const a = document.createElement('a'); a.href = 'file:///etc/passwd'; a.textContent = 'local';"
             "document.body.appendChild(a); a.click(); 1");
    EXPECT_TRUE(desktop().runUntil([&] { return log.containsMessage("refused to open file:///etc/passwd"); }));
    EXPECT_EQ(webView->url(), server().url("/page/"));
    // The page's own script can say the same of any address: only a refused one makes an alert.
    log.clear();
    // Posting a web address straight to the page's refused-link message handler logs no refusal
    // for it.
    evaluate("window.webkit.messageHandlers.kitewingRefusedLink.postMessage('http://elsewhere.example/'); 1");
    desktop().runFor(300ms);
    EXPECT_FALSE(log.containsMessage("refused to open http://elsewhere.example/"));
}

TEST_F(GtkWebViewTest, ScalingToFitZoomsWidePagesOutAndLeavesFluidOnesAlone)
{
    // Turns scaling on, then waits for the widget to be laid out. Its width is the basis of the
    // expected zoom.
    webView->setScalesPageToFit(true);
    ASSERT_TRUE(desktop().runUntil([&] { return gtk_widget_get_width(GTK_WIDGET(native())) > 0; }));
    double width = gtk_widget_get_width(GTK_WIDGET(native()));
    struct Case {
        const char* html;
        double zoom;
    };
    // A 1000 px-wide page zooms to width/1000; for example, a widget 500 wide gives 0.5. The
    // wrapping paragraph fits at 1.0.
    const Case cases[] = {
        {"<html><body style='margin:0'><div style='width:1000px;height:10px'></div></body></html>", width / 1000},
        {"<html><body style='margin:0'><p>words that wrap to the width they get</p></body></html>", 1.0},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.html);
        int finishedBefore = recorder->finished;
        // No base address is given here, so the view reports about:blank.
        webView->loadHTMLString(row.html);
        ASSERT_TRUE(desktop().runUntil([&] { return recorder->finished > finishedBefore; }));
        EXPECT_EQ(webView->url(), "about:blank"); // as the headless twin reports a page without a base
        // Zoom is compared within 0.01 and may settle after the load finishes.
        EXPECT_TRUE(desktop().runUntil([&] { return std::abs(webkit_web_view_get_zoom_level(native()) - row.zoom) < 0.01; }))
            << webkit_web_view_get_zoom_level(native()) << " wanted " << row.zoom;
    }
    // Reloads the wide page until it is zoomed out. Turning scaling off then resets the zoom to
    // 1.0 at once, without running the loop.
    webView->loadHTMLString(cases[0].html);
    ASSERT_TRUE(desktop().runUntil([&] { return webkit_web_view_get_zoom_level(native()) < 0.99; }));
    webView->setScalesPageToFit(false);
    EXPECT_EQ(webkit_web_view_get_zoom_level(native()), 1.0);
}

TEST_F(GtkWebViewTest, AnAnswerArrivingAfterTheBackendIsGoneIsDropped)
{
    loadPage();
    // A client that allows every navigation and ignores every event, for a backend made without a
    // WebView.
    struct Silent final : WebViewClient {
        bool decideNavigation(const std::string&, WebViewNavigationType) override { return true; }
        void loadStarted() override { }
        void loadFinished() override { }
        void loadFailed(const std::string&) override { }
        void linkRefusedByEngine(const std::string&) override { }
    } client;
    bool viewAnswered = false;
    bool backendAnswered = false;
    // A backend made straight from the platform's provider is asked a script and destroyed before
    // the loop runs. Its callback must never fire.
    auto backend = Platform::current()->webViews()->createWebView(client);
    backend->evaluateJavaScript("1", [&](std::optional<std::string>) { backendAnswered = true; });
    backend.reset();
    // The script keeps the web process busy for 200 ms, so its answer comes after the view is
    // gone.
    webView->evaluateJavaScript("const until = Date.now() + 200; while (Date.now() < until) { } 'late'",
                                [&](std::optional<std::string>) { viewAnswered = true; });
    webView.reset();
    // One second is well past the 200 ms busy script, so any late answer would have arrived.
    desktop().runFor(1s);
    EXPECT_FALSE(backendAnswered);
    EXPECT_FALSE(viewAnswered);
}

// A process this one started (WebKit's web and network processes, and the sandbox launchers
// between), or this one.
struct OwnProcess {
    int pid = 0;
    std::string name;
    long residentKiB = 0;
};

// This process and every process it started, read from /proc.
std::vector<OwnProcess> ownProcesses()
{
    // parents maps each pid to its parent pid, and all maps each pid to what was read from its
    // status file.
    std::map<int, int> parents;
    std::map<int, OwnProcess> all;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        // atoi gives 0 for names such as "self", which are skipped.
        int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        OwnProcess process{pid, {}, 0};
        std::ifstream status("/proc/" + std::string(entry->d_name) + "/status");
        std::string line;
        // Each status line is a key and its fields. Only the first number of VmRSS is read, and
        // its unit is left alone. Processes without VmRSS keep 0.
        while (std::getline(status, line)) {
            std::istringstream fields(line);
            std::string key;
            fields >> key;
            if (key == "Name:")
                fields >> process.name;
            else if (key == "PPid:")
                fields >> parents[pid];
            else if (key == "VmRSS:")
                fields >> process.residentKiB;
        }
        all[pid] = process;
    }
    closedir(proc);
    std::vector<OwnProcess> own;
    for (auto& [pid, process] : all) {
        // Walks up the parent chain from each pid. It stops on reaching this process, which counts
        // the pid as its own, or on reaching pid 1 or a pid whose parent was not read, which sets
        // at to 0. This process counts as its own.
        for (int at = pid; at > 1; at = parents.count(at) ? parents[at] : 0) {
            if (at == getpid()) {
                own.push_back(process);
                break;
            }
        }
    }
    return own;
}

// Resident memory of this process and every process it started, in KiB; ownKiB gets this
// process's part.
long residentKiB(long* ownKiB = nullptr)
{
    long total = 0;
    for (auto& process : ownProcesses()) {
        total += process.residentKiB;
        // ownKiB is written only when the caller passed a pointer.
        if (process.pid == getpid() && ownKiB)
            *ownKiB = process.residentKiB;
    }
    return total;
}

// The web processes this process started (the name is cut to 15 characters).
int webProcesses()
{
    int count = 0;
    for (auto& process : ownProcesses())
        count += process.name.find("WebKitWebProces") != std::string::npos;
    return count;
}

TEST_F(GtkWebViewTest, PagesOpenAtOnceShareOneWebProcessAndOutliveEachOther)
{
    loadPage();
    // A second view in its own window, with its own Recorder, loading while the first page is
    // shown.
    auto second = std::make_shared<WebView>(Rect(0, 0, 320, 400));
    auto heard = std::make_shared<Recorder>();
    second->setDelegate(heard);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(window, GTK_WIDGET(second->nativeHandle()));
    gtk_window_present(window);
    second->loadRequest(server().url("/other.html"));
    ASSERT_TRUE(desktop().runUntil([&] { return heard->finished == 1; }));
    // Both pages are loaded, yet only one web process exists.
    EXPECT_EQ(webProcesses(), 1);

    // The first page going takes nothing from the second.
    gtk_window_set_child(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(native()))), nullptr);
    webView.reset();
    desktop().runFor(300ms);
    // The second view still loads and runs scripts. The body echoes the path.
    second->loadRequest(server().url("/again.html"));
    ASSERT_TRUE(desktop().runUntil([&] { return heard->finished == 2 || !heard->failures.empty(); }));
    EXPECT_TRUE(heard->failures.empty());
    bool answered = false;
    second->evaluateJavaScript("document.body.textContent", [&](std::optional<std::string> text) {
        answered = true;
        EXPECT_EQ(text, "/again.html");
    });
    EXPECT_TRUE(desktop().runUntil([&] { return answered; }));
    gtk_window_destroy(window);
}

// A service's sign-in page leaves its session cookie in the shared store; signing out deletes the
// cookies of the service's OAuth address and nothing else.
TEST_F(GtkWebViewTest, CookieStoreListsAndDeletesTheCookiesOfAnAddress)
{
    // The authorize page sets a session cookie scoped to /oauth, and the settings page a cookie
    // scoped to /settings. The fourth argument of respond holds extra header lines.
    test::TestHTTPServer service([](const auto& request, auto& connection) {
        std::string path = request.target.substr(0, request.target.find('?'));
        if (path == "/oauth/authorize")
            connection.respond(200, "<html><body>sign in</body></html>", "text/html", "Set-Cookie: session=s3cr3t; Path=/oauth\r\n");
        else if (path == "/settings/page")
            connection.respond(200, "<html><body>settings</body></html>", "text/html", "Set-Cookie: theme=dark; Path=/settings\r\n");
        else
            connection.respond(404, "", "text/plain");
    });
    auto& provider = *Platform::current()->webViews();
    // Waits for the provider's answer. It formats each cookie as "name=value path" and sorts the
    // list, so comparisons do not depend on order. With no answer it returns an empty list after a
    // failed expectation.
    auto cookiesFor = [&](const std::string& url) {
        std::optional<std::vector<WebCookie>> found;
        provider.cookiesForURL(url, [&](std::vector<WebCookie> cookies) { found = std::move(cookies); });
        EXPECT_TRUE(desktop().runUntil([&] { return found.has_value(); })) << url;
        std::vector<std::string> names;
        for (auto& cookie : found.value_or(std::vector<WebCookie> {}))
            names.push_back(cookie.name + "=" + cookie.value + " " + cookie.path);
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const char* path : { "/oauth/authorize?oauth_token=T", "/settings/page" }) {
        int finishedBefore = recorder->finished;
        webView->loadRequest(service.url(path));
        ASSERT_TRUE(desktop().runUntil([&] { return recorder->finished > finishedBefore || !recorder->failures.empty(); })) << path;
    }

    // Path matching: /oauth/access_token sees the /oauth cookie, and the root path sees neither
    // cookie.
    EXPECT_EQ(cookiesFor(service.url("/oauth/access_token")), (std::vector<std::string> { "session=s3cr3t /oauth" }));
    EXPECT_EQ(cookiesFor(service.url("/settings/page")), (std::vector<std::string> { "theme=dark /settings" }));
    EXPECT_TRUE(cookiesFor(service.url("/")).empty());

    bool done = false;
    // Deleting by the /oauth address removes only the session cookie. The /settings cookie
    // survives.
    provider.deleteCookiesForURL(service.url("/oauth"), [&] { done = true; });
    ASSERT_TRUE(desktop().runUntil([&] { return done; }));
    EXPECT_TRUE(cookiesFor(service.url("/oauth/authorize")).empty());
    EXPECT_EQ(cookiesFor(service.url("/settings/page")), (std::vector<std::string> { "theme=dark /settings" })) << "another path survives";

    // Nothing to delete still says it is done.
    done = false;
    provider.deleteCookiesForURL(service.url("/oauth"), [&] { done = true; });
    EXPECT_TRUE(desktop().runUntil([&] { return done; }));
}

// Not a check: prints what one more web view costs, for the memory notes. Run with
// --gtest_also_run_disabled_tests.
TEST_F(GtkWebViewTest, DISABLED_MemoryOfOneMoreView)
{
    loadPage();
    // Waits 2 s before each measurement to let memory settle after loading.
    desktop().runFor(2s);
    long ownBefore = 0;
    long before = residentKiB(&ownBefore);
    auto another = std::make_shared<WebView>(Rect(0, 0, 500, 400));
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 500, 400);
    gtk_window_set_child(window, GTK_WIDGET(another->nativeHandle()));
    gtk_window_present(window);
    auto second = std::make_shared<Recorder>();
    another->setDelegate(second);
    another->loadHTMLString(page, server().url("/page/"));
    ASSERT_TRUE(desktop().runUntil([&] { return second->finished > 0; }));
    desktop().runFor(2s);
    long ownAfter = 0;
    long after = residentKiB(&ownAfter);
    // KiB are divided by 1024 for MiB; a difference of 81920 KiB prints as 80.0.
    std::printf("resident before %ld KiB, after %ld KiB: one more web view costs %.1f MiB, %.1f MiB of it in this process\n",
                before, after, (after - before) / 1024.0, (ownAfter - ownBefore) / 1024.0);
    gtk_window_destroy(window);
}

} // namespace
} // namespace kw
