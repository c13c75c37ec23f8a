/*
 * Tests the entry normaliser and the link-storing and entry-adding parts of the abstract parser,
 * using small in-memory feeds. The helper normalised builds a fresh Feed with an optional host and
 * links, lets a lambda fill a new Entry as a parser would, and runs one Normaliser over it with a
 * context taken from that feed. Parser makes an AbstractParser that needs no document and is its
 * own progress sink, so storeLinks and addObjectWithEntry can run alone. Element parses one XML
 * snippet with libxml2 and frees it when it goes. The image-source scan is checked against an ICU
 * regular expression on written and random markup, and its running time is bounded on large
 * inputs.
 */
#include "feed/parse/AbstractParser.h"
#include "feed/parse/Normaliser.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <unicode/regex.h>
#include <unicode/utext.h>

namespace kw {
namespace {

// A raw entry as a parser fills it, normalised for a feed with that host and those links.
std::shared_ptr<Entry> normalised(std::function<void(Entry&)> fill, std::optional<std::string> host = std::nullopt, LinkList feedLinks = {})
{
    // Each call creates its own feed, so no host or link carries over between cases; the context
    // at the end is taken only after host and links are set.
    auto feed = Feed::create();
    feed->setHost(std::move(host));
    feed->setLinks(std::move(feedLinks));
    auto entry = Entry::create();
    // fill runs before normalising, so the normaliser sees the raw fields as a parser left them.
    fill(*entry);
    Normaliser().normalise(*entry, FeedContext::of(*feed));
    return entry;
}

// The parser's own part: storing links and adding entries to its feed, which a test sets up.
class Parser : public AbstractParser, public ParseProgress {
public:
    // The base gets neither a document nor a progress object; the body points m_object at this
    // instance, which is also the ParseProgress, and the entry-adding test expects increments to
    // count each added entry.
    explicit Parser(std::optional<std::string> host = std::nullopt)
        : AbstractParser(nullptr, nullptr)
    {
        m_object = this;
        // Each parser has a fresh feed whose host starts as given; storeLinks may set it from the
        // first link it stores.
        m_feed = Feed::create();
        m_feed->setHost(std::move(host));
    }
    // Counted so a test can check one progress report per added entry.
    void feedParserIncrementProcessingProgress() override { ++increments; }
    int increments = 0;
};

// One element parsed from text, kept alive with its document.
class Element {
public:
    // XML_PARSE_RECOVER with warnings and errors silenced lets broken snippets still give a tree,
    // and XML_PARSE_NONET keeps libxml2 off the network; the size is cast to the int that
    // xmlReadMemory takes.
    explicit Element(const std::string& xml)
    {
        m_doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", XML_PARSE_RECOVER | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_NONET);
    }
    // The document owns every node, so pointers from node() are valid only while this Element
    // lives.
    ~Element() { xmlFreeDoc(m_doc); }
    const xmlNode* node() const { return xmlDocGetRootElement(m_doc); }

private:
    xmlDocPtr m_doc = nullptr;
};

TEST(AbstractParser, StoreLinks)
{
    struct Case {
        std::optional<std::string> host;
        std::string xml;
        std::optional<std::string> href;
        std::optional<std::string> hostAfter;
    };
    Case cases[] = {
        { std::nullopt, R"(<link href="http://a.example/x" url="http://b.example/">http://c.example/</link>)", "http://a.example/x", "http://a.example" },
        // The host keeps the site's scheme and port: entry pages take it as their base.
        { std::nullopt, R"(<enclosure url="http://b.example:8080/e.mp3"/>)", "http://b.example:8080/e.mp3", "http://b.example:8080" },
        { std::nullopt, R"(<link href="https://s.example/news/"/>)", "https://s.example/news/", "https://s.example" },
        { std::nullopt, R"(<link href="feed://f.example/rss"/>)", "feed://f.example/rss", "http://f.example" },
        { std::nullopt, R"(<link>http://c.example/text</link>)", "http://c.example/text", "http://c.example" },
        // Channel links come indented; the href keeps the padding, the host is read without it.
        { std::nullopt, "<link>\n  http://c.example/text\n</link>", "\n  http://c.example/text\n", "http://c.example" },
        { std::nullopt, R"(<link href="http://user@[::1]:8080/x"/>)", "http://user@[::1]:8080/x", "http://[::1]:8080" },
        { "http://h.example", R"(<link href="/rel/path"/>)", "http://h.example/rel/path", "http://h.example" },
        // Relative targets resolve as a page's links do, never running into the host name.
        { "http://h.example", R"(<link href="rel"/>)", "http://h.example/rel", "http://h.example" },
        { "http://127.0.0.1:18931", R"(<link href="a.html"/>)", "http://127.0.0.1:18931/a.html", "http://127.0.0.1:18931" },
        { "http://h.example/blog/", R"(<link href="post?id=1"/>)", "http://h.example/blog/post?id=1", "http://h.example/blog/" },
        // Other schemes are not relative: they stay as written (and no door lets them anywhere).
        { "http://h.example", R"(<link href="file:///etc/passwd"/>)", "file:///etc/passwd", "http://h.example" },
        { "http://h.example", R"(<link href="mailto:ed@h.example"/>)", "mailto:ed@h.example", "http://h.example" },
        { "http://h.example", R"(<link href="https://s.example/"/>)", "https://s.example/", "http://h.example" },
        { std::nullopt, R"(<link href="/no/host"/>)", "/no/host", std::nullopt },
        { std::nullopt, R"(<link rel="self"/>)", std::nullopt, std::nullopt },
    };
    // A fresh parser per case keeps a host taken in one case out of the next.
    for (auto& c : cases) {
        Parser parser(c.host);
        Element element(c.xml);
        LinkList list;
        auto link = parser.storeLinks(element.node(), list);
        // No link and a link without href both compare as nullopt; the last case expects no link
        // at all for an element with no target.
        EXPECT_EQ(link ? link->href() : std::nullopt, c.href) << c.xml;
        // The list grows by one only when an href was found.
        EXPECT_EQ(list.size(), c.href ? 1u : 0u) << c.xml;
        EXPECT_EQ(parser.feed()->host(), c.hostAfter) << c.xml;
    }
}

// An alternate link is put before links already stored, and the self link keeps its type and title
// attributes.
TEST(AbstractParser, AlternateLinksGoFirst)
{
    Parser parser("http://h.example");
    LinkList list;
    Element self(R"(<link rel="self" href="http://h.example/self" type="application/rss+xml" title="Self"/>)");
    Element alternate(R"(<link rel="alternate" href="http://h.example/"/>)");
    parser.storeLinks(self.node(), list);
    parser.storeLinks(alternate.node(), list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->rel(), "alternate");
    EXPECT_EQ(list[1]->type(), "application/rss+xml");
    EXPECT_EQ(list[1]->title(), "Self");
}

TEST(Normaliser, Thumbnails)
{
    auto feedLink = Link::create("http://H.example/feed");
    struct Case {
        std::optional<std::string> content;
        std::optional<std::string> summary;
        LinkList links;
        std::optional<std::string> thumbnail;
        bool useHost;
    };
    Case cases[] = {
        { std::nullopt, "<p><img alt='x' src='http://i.example/a.jpg'></p>", {}, "http://i.example/a.jpg", false },
        { std::nullopt, "<img src=\"http://i.example/a.jpg\"> tracking", {}, std::nullopt, false },
        { std::nullopt, "<img src=\"/img/a.png\">", {}, "http://H.example/img/a.png", true },
        { std::nullopt, "<img src=\"img/a.png\">", {}, "http://H.example/img/a.png", true },
        { std::nullopt, "<img src=\"//cdn.example/a.png\">", {}, "http://cdn.example/a.png", true },
        { std::nullopt, "<img\nsrc=\"http://i.example/my%20photo.jpg\">", {}, "http://i.example/my photo.jpg", false },
        { "", "<img src=\"http://i.example/from-summary.jpg\">", {}, "http://i.example/from-summary.jpg", false },
        { "<img src=\"http://i.example/c.jpg\">", "<img src=\"http://i.example/s.jpg\">", {}, "http://i.example/c.jpg", false },
        { std::nullopt, "no image", { Link::create("http://i.example/1.png", std::nullopt, "image/png"), Link::create("http://i.example/2.jpg", std::nullopt, "image/jpeg") },
          "http://i.example/2.jpg", false },
    };
    // The feed's host differs from the first feed link's host, so each expected value shows which
    // of the two completed the source.
    for (auto& c : cases) {
        auto entry = normalised(
            [&](Entry& e) {
                e.setContent(c.content);
                e.setSummary(c.summary);
                e.setLinks(c.links);
            },
            "http://feedhost.example", { feedLink });
        EXPECT_EQ(entry->thumbnail(), c.thumbnail) << c.summary.value_or("");
        EXPECT_EQ(entry->useHost(), c.useHost) << c.summary.value_or("");
    }
    // Without feed links the feed's host completes the source; without either it stays as written,
    // and so it does when the first feed link has no href to take a host name from.
    auto relativeImage = [](Entry& e) { e.setSummary("<img src='/a.png'>"); };
    EXPECT_EQ(normalised(relativeImage, "http://feedhost.example")->thumbnail(), "http://feedhost.example/a.png");
    EXPECT_EQ(normalised(relativeImage)->thumbnail(), "/a.png");
    EXPECT_EQ(normalised(relativeImage, "http://feedhost.example", { Link::create(std::nullopt) })->thumbnail(), "/a.png");

    // The first feed link's port and path stay: x.png beside the page, not on another host.
    auto besideThePage = [](Entry& e) { e.setSummary("<img src=\"x.png\">"); };
    EXPECT_EQ(normalised(besideThePage, std::nullopt, { Link::create("http://127.0.0.1:18931/") })->thumbnail(), "http://127.0.0.1:18931/x.png");
    EXPECT_EQ(normalised(besideThePage, std::nullopt, { Link::create("https://h.example:8443/news/today") })->thumbnail(),
              "https://h.example:8443/news/x.png");
    EXPECT_EQ(normalised(besideThePage, std::nullopt, { Link::create("feed://h.example/rss") })->thumbnail(), "http://h.example/x.png");
}

// The image search is a scan of its own; it must find exactly what the regular expression
// <img.*?src=["'](.*?)["'] finds in ICU, whose "." stops at line terminators.
std::optional<std::string> imageSourceByRegex(const std::string& markup)
{
    UErrorCode status = U_ZERO_ERROR;
    // US_INV reads the pattern as invariant characters; status is passed to each later ICU call,
    // which returns at once if it already holds an error.
    icu::RegexMatcher matcher(icu::UnicodeString(R"(<img.*?src=["'](.*?)["'])", -1, US_INV), 0, status);
    UText input = UTEXT_INITIALIZER;
    utext_openUTF8(&input, markup.data(), static_cast<int64_t>(markup.size()), &status);
    std::optional<std::string> source;
    matcher.reset(&input);
    // The second status check catches a find that failed, as opposed to one that found nothing.
    if (U_SUCCESS(status) && matcher.find(status) && U_SUCCESS(status)) {
        int64_t start = matcher.start64(1, status);
        source = markup.substr(static_cast<size_t>(start), static_cast<size_t>(matcher.end64(1, status) - start));
    }
    // Closed on every path; the matcher still refers to the UText but is destroyed right after.
    utext_close(&input);
    return source;
}

TEST(Normaliser, ImageSourceSearchFindsWhatTheRegularExpressionFinds)
{
    // Quote mismatches, no space after img, repeated src, line breaks inside and before
    // attributes, non-ASCII bytes, upper-case tags and empty input; the scan must agree with the
    // regex on each, including finding nothing.
    const char* written[] = {
        "<img src='a'>",
        "<img alt=\"x\" src=\"a\" src='b'>",
        "<imgsrc=\"a\">",
        "<img src=\"a'>",
        "<img src=a> <img src='b'>",
        "<img src='a\nb'> <img src='c'>",
        "<img\nsrc='a'> <img src='b'>",
        "<img src='open\n<img src='b'>",
        "<img src= 'a'> src=\"b\"",
        "<img <img src='a'",
        "<img src='a\xE2\x80\xA8" "b'> \xC2\x85<img src=\"c\">",
        "<img src='\xC3\xA9" "t\xC3\xA9'>",
        "<IMG SRC='a'>",
        "",
    };
    for (const char* markup : written)
        EXPECT_EQ(firstImageSource(markup), imageSourceByRegex(markup)) << markup;

    // And on many random texts made of the pattern's own pieces.
    const char* pieces[] = { "<img", "<im", "src=", "src", "=", "'", "\"", " ", "a", "\n", "\r", "\v", "\xC2\x85", "\xE2\x80\xA9", "<", ">" };
    // A fixed seed makes the 20000 random texts the same on every run, so a failure can be
    // reproduced from the printed markup.
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        std::string markup;
        // Texts of 0 to 11 pieces stay short and include empty input.
        int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i)
            markup += pieces[random() % std::size(pieces)];
        // ASSERT stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(firstImageSource(markup), imageSourceByRegex(markup)) << markup;
    }
}

// Each input makes a search that restarts at every tag rescan the rest: 200000 image tags with no
// source, a megabyte of letters before a source never closed, and half a million < before a run of
// quotes. Each normalisation must take under two seconds; only the last finds a source, the empty
// text between its first two quotes.
TEST(Normaliser, ImageSearchTimeIsLinearInTheMarkup)
{
    struct Case {
        std::string markup;
        const char* what;
        bool found;
    };
    std::string manyImages;
    for (int i = 0; i < 200000; ++i)
        manyImages += "<img ";
    Case cases[] = {
        { manyImages, "image tags without a source", false },
        { "<img " + std::string(1000000, 'a') + "src='" + std::string(1000000, 'b'), "a source never closed", false },
        { std::string(500000, '<') + "img src=" + std::string(500000, '"'), "quotes after quotes", true },
    };
    for (auto& c : cases) {
        auto start = std::chrono::steady_clock::now();
        auto entry = normalised([&](Entry& e) { e.setSummary(c.markup); });
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0) << c.what;
        EXPECT_EQ(entry->thumbnail().has_value(), c.found) << c.what;
    }
}

// On the search host the title is dropped and the author "jdoe (John Doe)" splits into title jdoe
// and author John Doe; a plain author fills both, and no author leaves both empty. On the timeline
// host the title is cleaned but kept. In the cleaning, each tag becomes one space, entities are
// decoded, a newline is dropped and the ends are trimmed, so "<b>Jerry</b>\nShow" gives " Jerry
// Show". Other hosts get the same cleaning and no type.
TEST(Normaliser, MicroblogEntries)
{
    struct Case {
        std::optional<std::string> host;
        std::optional<std::string> title;
        std::optional<std::string> author;
        std::optional<std::string> expectedTitle;
        std::optional<std::string> expectedAuthor;
        std::optional<std::string> type;
    };
    Case cases[] = {
        { "http://search.twitter.com", "ignored &amp; <b>raw</b>", "jdoe (John Doe)", "jdoe", "John Doe", "twitterSearch" },
        { "http://search.twitter.com", "t", "jdoe", "jdoe", "jdoe", "twitterSearch" },
        { "http://search.twitter.com", "t", std::nullopt, std::nullopt, std::nullopt, "twitterSearch" },
        { "http://twitter.com", "jdoe: <b>hi</b> &amp; bye", "jdoe", "jdoe:  hi  & bye", "jdoe", "twitterUserTimeline" },
        { "http://news.example", "  Tom &amp; <b>Jerry</b>\nShow  ", std::nullopt, "Tom &  Jerry Show", std::nullopt, std::nullopt },
    };
    for (auto& c : cases) {
        auto entry = normalised(
            [&](Entry& e) {
                e.setTitle(c.title);
                e.setAuthor(c.author);
            },
            c.host);
        EXPECT_EQ(entry->title(), c.expectedTitle) << c.title.value_or("");
        EXPECT_EQ(entry->author(), c.expectedAuthor) << c.title.value_or("");
        EXPECT_EQ(entry->type(), c.type) << c.title.value_or("");
    }
}

TEST(Normaliser, GuidsAndDescriptions)
{
    struct Case {
        std::optional<std::string> title;
        std::optional<std::string> author;
        std::optional<std::string> summary;
        std::optional<std::string> content;
        LinkList links;
        std::optional<std::string> guid;
        std::optional<std::string> description;
    };
    Case cases[] = {
        { "Hello", std::nullopt, "<p>Sum &eacute;</p>", std::nullopt, { Link::create("  http://u.example/1 \n") }, "http://u.example/1Hello", "Sum é" },
        { std::nullopt, "Ann", std::nullopt, std::nullopt, { Link::create("http://u.example/2") }, "http://u.example/2", "Ann" },
        { "Title only", std::nullopt, "", "<p>content</p>", {}, "Title only", "Title only" },
        { "T", std::nullopt, std::nullopt, "<p>from content</p>", { Link::create(std::nullopt) }, std::nullopt, "from content" },
        { std::nullopt, std::nullopt, "(null)", std::nullopt, {}, std::nullopt, std::nullopt },
    };
    for (auto& c : cases) {
        auto entry = normalised([&](Entry& e) {
            e.setTitle(c.title);
            e.setAuthor(c.author);
            e.setSummary(c.summary);
            e.setContent(c.content);
            e.setLinks(c.links);
        });
        EXPECT_EQ(entry->guid(), c.guid) << c.title.value_or("-");
        EXPECT_EQ(entry->formattedDescription(), c.description) << c.title.value_or("-");
    }
    // A guid already set is kept, while hrefs are still trimmed of whitespace.
    auto kept = normalised([](Entry& e) {
        e.setGuid("given");
        e.setLinks(LinkList { Link::create("  http://u.example/x\t") });
    });
    EXPECT_EQ(kept->guid(), "given");
    EXPECT_EQ((*kept->links())[0]->href(), "http://u.example/x") << "hrefs are trimmed";
}

// Dates are shown in the test environment's US English and UTC: +0200 moves 15:04 back to 13:04,
// EST moves 10:04 on to 15:04, and ISO forms are read too; text no pattern reads is kept as
// written. The log capture expects no line from either case.
TEST(Normaliser, DatesInDisplayForm)
{
    struct Case {
        std::string written;
        std::string shown;
    };
    Case cases[] = {
        { "Fri, 11 Dec 2026 15:04:05", "Fri, 11 Dec 2026 3:04:05 PM" },
        { "Fri, 11 Dec 2026 15:04:05 GMT", "Fri, 11 Dec 2026 3:04:05 PM" },
        { "Fri, 11 Dec 2026 15:04:05 +0200", "Fri, 11 Dec 2026 1:04:05 PM" },
        { "Fri, 11 Dec 2026 10:04:05 EST", "Fri, 11 Dec 2026 3:04:05 PM" },
        { "2026-12-11T15:04:05Z", "Fri, 11 Dec 2026 3:04:05 PM" },
        { "2026-12-11T17:04:05+02:00", "Fri, 11 Dec 2026 3:04:05 PM" },
        { "yesterday afternoon", "yesterday afternoon" },
    };
    for (auto& c : cases) {
        LogCapture capture;
        auto entry = normalised([&](Entry& e) { e.setUpdated(c.written); });
        EXPECT_EQ(entry->updated(), c.shown) << c.written;
        EXPECT_TRUE(capture.lines().empty()) << c.written;
    }
}

// A media caption is trimmed of whitespace and newlines.
TEST(Normaliser, Captions)
{
    auto withCaption = normalised([](Entry& e) {
        e.setMediaSummary("\n  a caption \n");
        e.setSummary("<b>sum</b>");
    });
    auto withoutCaption = normalised([](Entry& e) { e.setSummary("<b>raw summary</b>"); });
    EXPECT_EQ(withCaption->mediaSummary(), "a caption");
    EXPECT_EQ(withoutCaption->mediaSummary(), "<b>raw summary</b>") << "the summary as it is, not cleaned";
}

// A normaliser built with its own pattern list reads 11.12.2026 as 11 December, and an empty
// context serves when no host or link is needed; one built by default holds exactly the default
// patterns.
TEST(Normaliser, OtherDatePatterns)
{
    Normaliser dayFirst({ "d.M.yyyy HH:mm" });
    auto entry = Entry::create();
    entry->setUpdated("11.12.2026 15:04");
    dayFirst.normalise(*entry, {});
    EXPECT_EQ(entry->updated(), "Fri, 11 Dec 2026 3:04:00 PM");
    EXPECT_EQ(Normaliser().datePatterns(), Normaliser::defaultDatePatterns());
}

// The parser hands every raw entry to the normaliser with the feed as it is at that moment, adds
// it to the feed and reports progress once per entry.
TEST(AbstractParser, AddsNormalisedEntriesAndReportsEach)
{
    Parser parser;
    LinkList links;
    Element link(R"(<link>http://news.example/1</link>)");
    auto first = Entry::create();
    first->setSummary("<img src='/a.png'>");
    parser.storeLinks(link.node(), links);
    first->setLinks(links);
    parser.addObjectWithEntry(first);
    auto second = Entry::create();
    second->setTitle("T &amp; <b>U</b>");
    parser.addObjectWithEntry(second);

    EXPECT_EQ(first->thumbnail(), "http://news.example/a.png") << "the host the entry's own link gave the feed completes its image";
    // Cleaning happens on add: each tag becomes a space and the entity is decoded.
    EXPECT_EQ(second->title(), "T &  U");
    EXPECT_EQ(parser.increments, 2);
    ASSERT_EQ(parser.feed()->entryCount(), 2u);
    // Entries are kept in the order added, as the same shared objects.
    EXPECT_EQ(parser.feed()->entries()[0], first);
    EXPECT_EQ(parser.feed()->entries()[1], second);
}

// Two threads normalise the same 200 entries at once and must give equal results.
TEST(NormaliserThreads, TwoParsesAtOnce)
{
    auto work = [](std::vector<std::string>& shown) {
        for (int i = 0; i < 200; ++i) {
            auto entry = normalised(
                [i](Entry& e) {
                    e.setTitle("Caf&eacute; &amp; <b>" + std::to_string(i) + "</b>");
                    e.setSummary("<img src='/x.png'> text");
                    e.setUpdated("Fri, 11 Dec 2026 15:04:05 +0100");
                },
                "http://h.example");
            shown.push_back(entry->updated().value_or("") + "|" + entry->title().value_or(""));
        }
    };
    std::vector<std::string> first, second;
    std::thread a([&] { work(first); });
    std::thread b([&] { work(second); });
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    // Entry 7 traced: +0100 turns 15:04 into 14:04 UTC, and the title's entities are decoded, its
    // tags become spaces and the trailing space is trimmed.
    EXPECT_EQ(first[7], "Fri, 11 Dec 2026 2:04:05 PM|Café &  7");
}

} // namespace
} // namespace kw
