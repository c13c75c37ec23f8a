#include "screens/entry/EntryPage.h"

#include "feed/model/Entry.h"
#include "feed/model/Feed.h"
#include "feed/model/Link.h"
#include "feed/text/XMLEntities.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessWebView.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/drawing/Image.h"
#include "support/JavaScript.h"
#include "support/MainLoop.h"
#include "support/TempBundle.h"
#include "support/TempFolder.h"


#include <gtest/gtest.h>

#include <fstream>

namespace kw {
namespace {

// A JavaScript engine with a stand-in document: getElementById hands out one object per id, so a
// script that sets an element's property can be checked for the value it set.
class Script : public test::JavaScript {
public:
    Script()
    {
        run("var ran = false; function evil() { ran = true; } var alert = evil; var elements = {};"
            "var document = { getElementById: function(id) { if (!elements[id]) elements[id] = { style: {} }; return elements[id]; } };");
    }
};

// The text between the page's first "<script ...>" and the first "</script>" after it: what the
// browser would run as the entry object script.
std::string firstScript(const std::string& html)
{
    auto open = html.find("<script");
    if (open == std::string::npos)
        return {};
    auto start = html.find('>', open);
    auto end = html.find("</script>", start);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return html.substr(start + 1, end - start - 1);
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The text an entry object holds for a value: entities for markup characters, no line feeds.
std::string entryObjectText(const std::string& value)
{
    std::string encoded = stringByEncodingXMLEntities(value);
    std::erase(encoded, '\n');
    return encoded;
}

// What a touched link asked the screen for.
class RecordingActions : public EntryPageActions {
public:
    void playAudioWithLink(const Link& link) override { calls.push_back("audio " + link.href().value_or("")); }
    void playVideoWithLink(const Link& link) override { calls.push_back("video " + link.href().value_or("")); }
    void gotoWebpageView(const std::string& address) override { calls.push_back("browser " + address); }
    std::vector<std::string> calls;
};

class EntryPageTest : public ::testing::Test {
protected:
    EntryPageTest()
    {
        EntryPage::setIsPageLoaded(false);
    }
    ~EntryPageTest() override
    {
        EntryPage::setIsPageLoaded(false);
    }

    HeadlessURLOpener& opener() { return static_cast<HeadlessPlatform&>(*Platform::current()).headlessURLOpener(); }

    test::MainLoop platform;
    test::TempBundle m_bundle;
    std::shared_ptr<Feed> feed = Feed::create();
};

// An entry with nothing in it still makes a whole page: every missing text shows as "(null)",
// the entry object script runs, and nothing of the template's own is left unfilled.
TEST_F(EntryPageTest, AnEntryWithEveryFieldAbsent)
{
    auto entry = Entry::create();
    auto page = EntryPage::build(*feed, *entry, Value(), Value());
    EXPECT_EQ(page.baseURL, std::nullopt);
    EXPECT_NE(page.html.find("<h1 id=\"entry-title\">(null)</h1>"), std::string::npos);
    EXPECT_NE(page.html.find("<span class=\"entry-author\">(null)</span> <span class=\"entry-updated\">(null)</span>"), std::string::npos);
    EXPECT_NE(page.html.find("<div id=\"entry-content\">(null)</div>"), std::string::npos);
    EXPECT_NE(page.html.find("color: #000000;"), std::string::npos);
    EXPECT_NE(page.html.find("src=\"kitewing-resource:///play-button.jpg\""), std::string::npos);
    EXPECT_NE(page.html.find("max-width: 100%;"), std::string::npos);
    EXPECT_EQ(page.html.find("%@"), std::string::npos);

    Script script;
    ASSERT_TRUE(script.run(firstScript(page.html))) << script.error();
    for (auto field : {"guid", "title", "author", "updated", "content"})
        EXPECT_EQ(script.value(std::string("tessaly_entry.") + field), "(null)") << field;
}

// Markup and script in the entry's texts stay text: the title, author and date show as written
// and run nothing, the entry object script is not cut short, and the content (the feed's own
// markup) stays markup.
TEST_F(EntryPageTest, HostileTextInEveryFieldStaysText)
{
    const std::string hostile = "</script><script>evil()</script><img src=x onerror=evil()> ' \" \\ \r\n\xE2\x80\xA8 & end";
    auto entry = Entry::create();
    entry->setGuid("g" + hostile);
    entry->setTitle("t" + hostile);
    entry->setAuthor("a" + hostile);
    entry->setUpdated("u" + hostile);
    entry->setContent("<p>Plain <b>bold</b> story</p>");
    auto page = EntryPage::build(*feed, *entry, Value(), Value());

    // Only the template's own script elements: none came in with the texts.
    auto pageTemplate = EntryPage::readTemplate();
    ASSERT_TRUE(pageTemplate);
    EXPECT_EQ(occurrences(page.html, "<script"), occurrences(*pageTemplate, "<script"));
    EXPECT_EQ(occurrences(page.html, "<img src=x"), 0u);
    EXPECT_NE(page.html.find("<h1 id=\"entry-title\">t" + stringByEncodingXMLEntities(hostile) + "</h1>"), std::string::npos);
    EXPECT_NE(page.html.find("<span class=\"entry-author\">a" + stringByEncodingXMLEntities(hostile)), std::string::npos);
    EXPECT_NE(page.html.find("<span class=\"entry-updated\">u" + stringByEncodingXMLEntities(hostile)), std::string::npos);
    EXPECT_NE(page.html.find("<div id=\"entry-content\"><p>Plain <b>bold</b> story</p></div>"), std::string::npos);

    Script script;
    ASSERT_TRUE(script.run(firstScript(page.html))) << script.error();
    EXPECT_EQ(script.value("ran"), "false");
    EXPECT_EQ(script.value("tessaly_entry.guid"), entryObjectText("g" + hostile));
    EXPECT_EQ(script.value("tessaly_entry.title"), entryObjectText("t" + hostile));
    EXPECT_EQ(script.value("tessaly_entry.author"), entryObjectText("a" + hostile));
    EXPECT_EQ(script.value("tessaly_entry.updated"), entryObjectText("u" + hostile));
}

TEST_F(EntryPageTest, SnippetsAndColour)
{
    auto module = [](std::optional<std::string> js, std::optional<std::string> css) {
        Dictionary fields;
        if (js)
            fields.set("js_snippet", *js);
        if (css)
            fields.set("css_snippet", *css);
        return Value(Dictionary {{"fields", std::move(fields)}});
    };
    const std::string js = "<script>var a = 1;</script>";
    const std::string css = "<style>p { color: red }</style>";
    EXPECT_EQ(EntryPage::snippetText(Value()), "");
    EXPECT_EQ(EntryPage::snippetText(module(std::nullopt, std::nullopt)), "");
    EXPECT_EQ(EntryPage::snippetText(module(js, std::nullopt)), js);
    EXPECT_EQ(EntryPage::snippetText(module(std::nullopt, css)), css);
    EXPECT_EQ(EntryPage::snippetText(module(js, css)), js + css);
    // A snippet that is not text counts as none.
    EXPECT_EQ(EntryPage::snippetText(Value(Dictionary {{"fields", Dictionary {{"js_snippet", 5}}}})), "");

    // The snippets stand raw in the head, where a module writer's elements work.
    auto entry = Entry::create();
    auto page = EntryPage::build(*feed, *entry, module(js, css), Value());
    EXPECT_LT(page.html.find(js + css), page.html.find("</head>"));

    struct Case {
        Value red, green, blue;
        const char* text;
    };
    const Case cases[] = {
        {0, 128, 255, "0080FF"},
        {255, 255, 255, "FFFFFF"},
        {0, 0, 0, "000000"},
        {Value(), Value(), Value(), "000000"},
        {1.5, 10.49, "12", "020A0C"},
        // Out of range: each component stays in its own two digits.
        {300, -4, 255, "FF00FF"},
    };
    for (auto& c : cases) {
        Value plist(Dictionary {{"configuration", Dictionary {{"row_title_red", c.red}, {"row_title_green", c.green}, {"row_title_blue", c.blue}}}});
        EXPECT_EQ(EntryPage::colourText(plist), c.text);
    }
}

TEST_F(EntryPageTest, BaseAddress)
{
    struct Case {
        std::optional<std::string> host;
        bool useHost;
        std::optional<std::string> base;
    };
    const Case cases[] = {
        {"http://gazette.example", true, "http://gazette.example"},
        {"http://gazette.example", false, std::nullopt},
        {"https://gazette.example:8443", true, "https://gazette.example:8443"},
        {"", true, std::nullopt},
        {std::nullopt, true, std::nullopt},
        // An archive written before the parser ignored such bases may still hold one.
        {"file:///", true, std::nullopt},
        {"javascript:alert(1)", true, std::nullopt},
        {"gazette.example", true, std::nullopt},
    };
    for (auto& c : cases) {
        feed->setHost(c.host);
        auto entry = Entry::create();
        entry->setUseHost(c.useHost);
        EXPECT_EQ(EntryPage::baseAddress(*feed, *entry), c.base) << c.host.value_or("(none)") << " " << c.useHost;
        EXPECT_EQ(EntryPage::build(*feed, *entry, Value(), Value()).baseURL, c.base);
    }
}

// A branded bundle's template takes the place of the generic one; with no template at all the
// page still shows the (escaped) title and the content.
TEST_F(EntryPageTest, TemplateFromTheBundleOrAPlainPage)
{
    auto entry = Entry::create();
    entry->setTitle("Tom & <Jerry>");
    entry->setAuthor("Ann");
    entry->setContent("<p>Story</p>");
    {
        std::ofstream file(m_bundle.path() / EntryPage::templateName);
        file << "[%@][%@][%@][%@][%@][%@][%@][%@] 100%%";
    }
    auto page = EntryPage::build(*feed, *entry, Value(), Value());
    EXPECT_EQ(page.html, "[" + entry->toJavascript() + "][000000][][Tom &amp; &lt;Jerry&gt;][Ann][(null)][kitewing-resource:///play-button.jpg][<p>Story</p>] 100%");

    // The bundle's file is not a format: only %@ and %% are placeholders, every other % is text,
    // and placeholders past the eighth print as "(null)".
    {
        std::ofstream file(m_bundle.path() / EntryPage::templateName);
        file << "%999999@ %d %s %n %x %1$@ %.99999f width:100%; %@%@%@%@%@%@%@%@ %@ %";
    }
    page = EntryPage::build(*feed, *entry, Value(), Value());
    EXPECT_EQ(page.html, "%999999@ %d %s %n %x %1$@ %.99999f width:100%; " + entry->toJavascript()
                             + "000000Tom &amp; &lt;Jerry&gt;Ann(null)kitewing-resource:///play-button.jpg<p>Story</p> (null) %");

    std::filesystem::remove(m_bundle.path() / EntryPage::templateName);
    test::TempFolder empty;
    auto savedGeneric = Paths::genericResourcesFolder();
    Paths::setGenericResourcesFolder(empty.path());
    LogCapture log;
    page = EntryPage::build(*feed, *entry, Value(), Value());
    Paths::setGenericResourcesFolder(savedGeneric);
    EXPECT_TRUE(log.containsMessage("no page template entry_view_header.html"));
    EXPECT_NE(page.html.find("Tom &amp; &lt;Jerry&gt;"), std::string::npos);
    EXPECT_NE(page.html.find("<p>Story</p>"), std::string::npos);
    EXPECT_EQ(page.html.find("<Jerry>"), std::string::npos);
}

// Only the first request after a reset loads whatever it is; after that, what the user did not
// touch loads and what the user touched never does.
TEST_F(EntryPageTest, NavigationDecisions)
{
    auto plain = Entry::create();
    auto audio = Entry::create();
    audio->setLinks(LinkList {Link::create("http://gazette.example/story", "alternate", "text/html"),
                              Link::create("http://media.example/ep.mp3", "enclosure", "audio/mpeg")});
    auto video = Entry::create();
    video->setLinks(LinkList {Link::create("http://media.example/clip.mp4", "enclosure", "video/mp4")});

    RecordingActions actions;
    auto& app = Application::shared();
    app.setNetworkActivityIndicatorVisible(false);
    // The page itself, even when reported as a touched link.
    EXPECT_TRUE(EntryPage::shouldStartLoad("about:blank", WebViewNavigationType::LinkClicked, *plain, actions));
    EXPECT_TRUE(EntryPage::isPageLoaded());
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(actions.calls.empty());

    for (auto type : {WebViewNavigationType::FormSubmitted, WebViewNavigationType::BackForward, WebViewNavigationType::Reload,
                      WebViewNavigationType::FormResubmitted, WebViewNavigationType::Other})
        EXPECT_TRUE(EntryPage::shouldStartLoad("http://elsewhere.example/form", type, *plain, actions));
    EXPECT_TRUE(actions.calls.empty());

    struct Case {
        const Entry* entry;
        const char* url;
        std::vector<std::string> calls;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {plain.get(), "http://elsewhere.example/a", {"browser http://elsewhere.example/a"}, {}},
        {audio.get(), "play://media", {"audio http://media.example/ep.mp3"}, {}},
        {video.get(), "http://x.example/?go=play://now", {"video http://media.example/clip.mp4"}, {}},
        {plain.get(), "play://media", {}, {}},
        // play:// wins over browser://.
        {audio.get(), "browser://x.example/play://", {"audio http://media.example/ep.mp3"}, {}},
        // Only a leading browser:// is for the desktop's browser; elsewhere in an address it is
        // text, and the address goes where any other touched link goes.
        {plain.get(), "browser://x.example/a?next=browser://y.example/b", {}, {"http://x.example/a?next=browser://y.example/b"}},
        {plain.get(), "file:///etc/passwd#browser://x", {"browser file:///etc/passwd#browser://x"}, {}},
        {plain.get(), "browser://", {}, {}},
    };
    for (auto& c : cases) {
        actions.calls.clear();
        auto before = opener().opened().size();
        EXPECT_FALSE(EntryPage::shouldStartLoad(c.url, WebViewNavigationType::LinkClicked, *c.entry, actions)) << c.url;
        EXPECT_EQ(actions.calls, c.calls) << c.url;
        std::vector<std::string> opened(opener().opened().begin() + long(before), opener().opened().end());
        EXPECT_EQ(opened, c.opened) << c.url;
    }
}

// After the load: the play button shows for entries with media; microblog entries get their
// thumbnail, its address arriving in the page exactly as it was.
TEST_F(EntryPageTest, ScriptsAfterLoad)
{
    auto plain = Entry::create();
    EXPECT_TRUE(EntryPage::scriptsAfterLoad(*plain).empty());

    auto withMedia = Entry::create();
    withMedia->setLinks(LinkList {Link::create("http://media.example/ep.mp3", "enclosure", "audio/mpeg")});
    EXPECT_EQ(EntryPage::scriptsAfterLoad(*withMedia),
              std::vector<std::string> {"document.getElementById('play-button-container').style.display='block';"});

    const std::string address = "http://img.example/a'b\"c\\d\ne\r</script>\xE2\x80\xA8\xE2\x80\xA9\x01.png";
    auto timeline = Entry::create();
    timeline->setType("twitterUserTimeline");
    timeline->setThumbnail(address);
    EXPECT_TRUE(EntryPage::scriptsAfterLoad(*timeline).empty());
    timeline->setThumbnailImage(Image::imageWithColour(4, 4, 0xff0000ff));

    auto search = Entry::create();
    search->setType("twitterSearch");
    search->setThumbnail(address);
    for (auto* entry : {timeline.get(), search.get()}) {
        LogCapture log;
        auto scripts = EntryPage::scriptsAfterLoad(*entry);
        ASSERT_EQ(scripts.size(), 1u);
        EXPECT_EQ(scripts[0].find("</script>"), std::string::npos);
        EXPECT_TRUE(log.containsMessage("adding thumbnail for twitter"));
        EXPECT_TRUE(log.containsMessage("js " + scripts[0]));
        Script script;
        ASSERT_TRUE(script.run(scripts[0])) << script.error();
        EXPECT_EQ(script.value("elements['tessaly-thumbnail-image'].src"), address);
        EXPECT_EQ(script.value("ran"), "false");
    }

    // Run in the page once it has loaded, with the activity indicator off.
    auto webView = std::make_shared<WebView>();
    auto& backend = static_cast<HeadlessWebView&>(webView->backend());
    Application::shared().setNetworkActivityIndicatorVisible(true);
    EntryPage::pageDidFinishLoad(*webView, *withMedia);
    EXPECT_FALSE(Application::shared().isNetworkActivityIndicatorVisible());
    EXPECT_EQ(backend.scripts(), EntryPage::scriptsAfterLoad(*withMedia));
}

} // namespace
} // namespace kw
