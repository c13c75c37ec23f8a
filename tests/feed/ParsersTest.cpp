/*
 * Tests the RSS, RDF and Atom parsers and the position reader end to end: each case is written as
 * feed text, read by libxml2 into a document, parsed into a Feed, and checked through that feed's
 * links, host and normalised entries. parseWith owns the document for one parse, and the rss, atom
 * and rdf helpers wrap item markup in a root declaring the namespaces the items use. FieldCase
 * tables pair a snippet with one Entry accessor from the Field lambdas, so many precedence rules
 * run through one loop. CountingProgress counts progress reports and LogCapture checks log lines.
 */
#include "feed/parse/ATOMParser.h"
#include "feed/parse/GeoParser.h"
#include "feed/parse/RSSParser.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kw {
namespace {

// Counts progress reports so a test can tell how many entries the parser added.
class CountingProgress : public ParseProgress {
public:
    void feedParserIncrementProcessingProgress() override { ++count; }
    int count = 0;
};

// The document is freed before the feed is returned, so the tests rely on the feed holding its own
// values.
template<typename Parser>
std::shared_ptr<Feed> parseWith(const std::string& text, CountingProgress* progress = nullptr)
{
    // Recovery mode lets loose markup still give a document; a null result is reported but still
    // handed to the parser.
    xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                       XML_PARSE_RECOVER | XML_PARSE_NOWARNING | XML_PARSE_NONET);
    EXPECT_NE(document, nullptr) << text;
    Parser parser(document, progress);
    std::shared_ptr<Feed> feed = parser.parse();
    xmlFreeDoc(document);
    return feed;
}

// Declares each prefix the item snippets use, so dc:, media:, content:, geo:, georss: and atom:
// children resolve to their namespaces.
constexpr const char* rssNamespaces = R"( xmlns:dc="http://purl.org/dc/elements/1.1/")"
                                      R"( xmlns:media="http://search.yahoo.com/mrss/")"
                                      R"( xmlns:content="http://purl.org/rss/1.0/modules/content/")"
                                      R"( xmlns:geo="http://www.w3.org/2003/01/geo/wgs84_pos#")"
                                      R"( xmlns:georss="http://www.georss.org/georss")"
                                      R"( xmlns:atom="http://www.w3.org/2005/Atom")";

// The default channel head gives the feed a title and a link, and so a host; tests that need
// another pass their own.
std::string rss(const std::string& items, const std::string& channelHead = "<title>News</title><link>http://example.org/</link>")
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"") + rssNamespaces + "><channel>"
        + channelHead + items + "</channel></rss>";
}

std::string atom(const std::string& body)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:georss="http://www.georss.org/georss" xmlns:media="http://search.yahoo.com/mrss/">)"
        + body + "</feed>";
}

// The channel is closed before the items, which sit beside it under the root as RDF places them.
std::string rdf(const std::string& items)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
         xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:geo="http://www.w3.org/2003/01/geo/wgs84_pos#">
<channel rdf:about="http://example.org/"><title>Journal</title><link>http://example.org/</link></channel>
)" + items + "</rdf:RDF>";
}

// A missing list gives no hrefs and a link without href shows as (none), so one vector comparison
// checks both order and presence.
std::vector<std::string> hrefs(const std::optional<LinkList>& links)
{
    std::vector<std::string> result;
    for (auto& link : links.value_or(LinkList {}))
        result.push_back(link->href().value_or("(none)"));
    return result;
}

using Field = std::function<std::optional<std::string>(const Entry&)>;
// Each Field reads one accessor, so a FieldCase can name the value it checks.
const Field title = [](const Entry& e) { return e.title(); };
const Field summary = [](const Entry& e) { return e.summary(); };
const Field mediaSummary = [](const Entry& e) { return e.mediaSummary(); };
const Field content = [](const Entry& e) { return e.content(); };
const Field author = [](const Entry& e) { return e.author(); };
const Field guid = [](const Entry& e) { return e.guid(); };
const Field updated = [](const Entry& e) { return e.updated(); };
const Field thumbnail = [](const Entry& e) { return e.thumbnail(); };
const Field mediaContentURL = [](const Entry& e) { return e.mediaContentURL(); };
const Field formattedDescription = [](const Entry& e) { return e.formattedDescription(); };

// One snippet, the accessor to read after parsing, the value it must give, and a name to label
// failures.
struct FieldCase {
    const char* name;
    std::string body;
    Field field;
    std::optional<std::string> expected;
};

// An item with the common children: the link comes before the enclosure in the entry's links, the
// CDATA description is kept as markup, a guid with isPermaLink false is kept as written, and a
// date without zone is shown in 12-hour form.
TEST(RSSParser, FullPodcastItem)
{
    auto feed = parseWith<RSSParser>(rss(R"(<item>
        <title>Episode 1</title>
        <link>http://example.org/ep1</link>
        <description><![CDATA[<p>Show notes & more</p>]]></description>
        <pubDate>Tue, 3 Jun 2008 11:05:30</pubDate>
        <guid isPermaLink="false">ep-1</guid>
        <enclosure url="http://example.org/ep1.mp3" type="audio/mpeg" length="12345"/>
        <dc:creator>Ann</dc:creator>
    </item>)"));

    ASSERT_EQ(feed->entries().size(), 1u);
    auto entry = feed->entries()[0];
    EXPECT_EQ(entry->title(), "Episode 1");
    ASSERT_EQ(hrefs(entry->links()), (std::vector<std::string> { "http://example.org/ep1", "http://example.org/ep1.mp3" }));
    EXPECT_EQ(entry->links()->at(0)->type(), std::nullopt);
    EXPECT_EQ(entry->links()->at(1)->type(), "audio/mpeg");
    EXPECT_EQ(entry->summary(), "<p>Show notes & more</p>");
    EXPECT_EQ(entry->author(), "Ann");
    EXPECT_EQ(entry->guid(), "ep-1");
    EXPECT_EQ(entry->updated(), "Tue, 3 Jun 2008 11:05:30 AM");
    EXPECT_EQ(entry->geoPoint(), nullptr);
}

// These cases fix which competing child wins: the first of author and dc:creator, though a blank
// author yields; the first title and the first date of either kind; the last guid, description and
// media:content. Plain author text loses all whitespace, and nickName beats displayName in either
// order. media:description is the caption only, never the summary. A description or
// content:encoded holding elements is stored as serialised markup wrapped in its element without
// prefix, while escaped text is decoded.
TEST(RSSParser, ItemChildPrecedence)
{
    FieldCase cases[] = {
        { "author before dc:creator", "<author>Ann</author><dc:creator>Bob</dc:creator>", author, "Ann" },
        { "dc:creator before author", "<dc:creator>Bob</dc:creator><author>Ann</author>", author, "Bob" },
        { "author text is flattened", "<author>\n\t Jane\tRoe \r\n</author>", author, "JaneRoe" },
        { "displayName, then nickName", "<author> <displayName>Jane Roe</displayName><nickName>jroe</nickName> </author>", author, "jroe" },
        { "nickName, then displayName", "<author><nickName>jroe</nickName><displayName>Jane Roe</displayName></author>", author, "jroe" },
        { "displayName alone", "<author><displayName>Jane Roe</displayName></author>", author, "Jane Roe" },
        { "blank author leaves room for dc:creator", "<author>  </author><dc:creator>Bob</dc:creator>", author, "Bob" },
        { "first title", "<title>One</title><title>Two</title>", title, "One" },
        { "last guid", "<guid>g1</guid><guid>g2</guid>", guid, "g2" },
        { "first date, pubDate", "<pubDate>first date</pubDate><dc:date>second date</dc:date>", updated, "first date" },
        { "first date, dc:date", "<dc:date>first date</dc:date><pubDate>second date</pubDate>", updated, "first date" },
        { "description of elements only", "<description><p>Hi <b>there</b></p></description>", summary,
          "<description><p>Hi <b>there</b></p></description>" },
        { "escaped description stays text", "<description>&lt;p&gt;Hi&lt;/p&gt;</description>", summary, "<p>Hi</p>" },
        { "last description", "<description>one</description><description>two</description>", summary, "two" },
        { "media:description first: caption", "<media:description>Caption</media:description><description>Story</description>",
          mediaSummary, "Caption" },
        { "media:description first: summary", "<media:description>Caption</media:description><description>Story</description>",
          summary, "Story" },
        { "media:description last: caption", "<description>Story</description><media:description>Caption</media:description>",
          mediaSummary, "Caption" },
        { "media:description last: summary", "<description>Story</description><media:description>Caption</media:description>",
          summary, "Story" },
        { "other prefixes are not descriptions", "<description>Story</description><dc:description>Other</dc:description>", summary, "Story" },
        { "content:encoded text", "<content:encoded><![CDATA[<p>Full</p>]]></content:encoded>", content, "<p>Full</p>" },
        { "content:encoded elements", "<content:encoded><p>Full</p></content:encoded>", content, "<encoded><p>Full</p></encoded>" },
        { "media:thumbnail url", R"(<media:thumbnail url="http://example.org/t.jpg">http://example.org/other.jpg</media:thumbnail>)",
          thumbnail, "http://example.org/t.jpg" },
        { "media:thumbnail text", "<media:thumbnail>http://example.org/t.jpg</media:thumbnail>", thumbnail, "http://example.org/t.jpg" },
        { "media:content", R"(<media:content url="http://example.org/big.jpg" type="image/jpeg"/>)", mediaContentURL,
          "http://example.org/big.jpg" },
        { "last media:content", R"(<media:content url="http://example.org/a.jpg"/><media:content url="http://example.org/b.jpg"/>)",
          mediaContentURL, "http://example.org/b.jpg" },
        { "media:content without a target", "<media:content/>", mediaContentURL, std::nullopt },
    };
    // Each case is its own one-item feed, so no child leaks between cases.
    for (auto& c : cases) {
        auto feed = parseWith<RSSParser>(rss("<item>" + c.body + "</item>"));
        ASSERT_EQ(feed->entries().size(), 1u) << c.name;
        EXPECT_EQ(c.field(*feed->entries()[0]), c.expected) << c.name;
    }
}

// Entry links gather in document order from the media:content url, the url text, the link text and
// the enclosure url.
TEST(RSSParser, ContentURLAndLinkChildrenAllBecomeEntryLinks)
{
    auto feed = parseWith<RSSParser>(rss(R"(<item><title>T</title>
        <media:content url="http://example.org/big.jpg" type="image/jpeg"/>
        <url>http://example.org/u</url>
        <link>http://example.org/l</link>
        <enclosure url="http://example.org/e.mp4" type="video/mp4"/>
    </item>)"));
    ASSERT_EQ(feed->entries().size(), 1u);
    EXPECT_EQ(hrefs(feed->entries()[0]->links()),
              (std::vector<std::string> { "http://example.org/big.jpg", "http://example.org/u", "http://example.org/l", "http://example.org/e.mp4" }));
}

// The channel's atom:link is stored first and gives the host as scheme and host name only; the
// plain link follows.
TEST(RSSParser, ChannelLinksAndHost)
{
    auto feed = parseWith<RSSParser>(rss(
        "", R"(<title>News</title><atom:link rel="self" href="http://feeds.example.net/news"/><link>http://example.org/</link>)"));
    EXPECT_EQ(hrefs(feed->links()), (std::vector<std::string> { "http://feeds.example.net/news", "http://example.org/" }));
    EXPECT_EQ(feed->links()[0]->rel(), "self");
    EXPECT_EQ(feed->host(), "http://feeds.example.net") << "the first link stored gives the host";
    EXPECT_TRUE(feed->entries().empty());
}

// The root's xml:base becomes the host as written, trailing slash kept, and relative item links
// resolve against it; the base lookup is logged, with (null) when the root has none.
TEST(RSSParser, RootBaseIsTheHostAndIsLogged)
{
    LogCapture log;
    auto feed = parseWith<RSSParser>(
        R"(<rss version="2.0" xml:base="http://base.example/"><channel><link>http://example.org/</link>)"
        R"(<item><title>T</title><link>stories/1</link></item></channel></rss>)");
    EXPECT_TRUE(log.containsMessage("attribute for name is http://base.example/"));
    EXPECT_EQ(feed->host(), "http://base.example/");
    ASSERT_EQ(feed->entries().size(), 1u);
    EXPECT_EQ(hrefs(feed->entries()[0]->links()), std::vector<std::string> { "http://base.example/stories/1" });

    log.clear();
    parseWith<RSSParser>(rss(""));
    EXPECT_TRUE(log.containsMessage("attribute for name is (null)"));
}

TEST(RSSParser, ItemsAnywhereBelowTheRoot)
{
    // Some generators forget the channel; items are found wherever they are.
    auto feed = parseWith<RSSParser>(R"(<rss><item><title>Loose</title></item><x><item><title>Nested</title></item></x></rss>)");
    // Entries keep document order whatever their depth.
    ASSERT_EQ(feed->entries().size(), 2u);
    EXPECT_EQ(feed->entries()[0]->title(), "Loose");
    EXPECT_EQ(feed->entries()[1]->title(), "Nested");
}

// Items lose their own author only when the channel link has the timeline host right after //
// followed by a user name and the title also carries that name after a slash.
TEST(RSSParser, MicroblogUserTimelineAuthor)
{
    struct Case {
        const char* channelLink;
        const char* channelTitle;
        const char* expectedAuthor;
    };
    Case cases[] = {
        { "http://twitter.com/jdoe", "Twitter / jdoe", "jdoe" },
        { "http://twitter.com/jdoe", "Twitter", "Ann" }, // no user name to take
        { "http://example.org/jdoe", "Twitter / jdoe", "Ann" },
        { "http://www.twitter.com/jdoe", "Twitter / jdoe", "Ann" }, // "//" must come right before the host name
    };
    for (auto& c : cases) {
        auto feed = parseWith<RSSParser>(rss("<item><title>one</title><author>Ann</author></item>"
                                             "<item><title>two</title><author>Ann</author></item>",
                                             std::string("<title>") + c.channelTitle + "</title><link>" + c.channelLink + "</link>"));
        ASSERT_EQ(feed->entries().size(), 2u) << c.channelLink;
        for (auto& entry : feed->entries())
            EXPECT_EQ(entry->author(), c.expectedAuthor) << c.channelLink << " " << c.channelTitle;
    }
}

// The rdf:RDF root holds the channel and two items beside it.
TEST(RSSParser, RDFDocument)
{
    CountingProgress progress;
    auto feed = parseWith<RSSParser>(rdf(R"(
<item rdf:about="http://example.org/1">
  <title>First</title><link>http://example.org/1</link><description>One &amp; only</description>
  <dc:date>first date</dc:date><dc:creator>Ann</dc:creator>
</item>
<item rdf:about="http://example.org/2">
  <title>Draft</title><title>Second</title><link>http://example.org/2</link>
  <description><p>Two</p></description>
  <dc:date>early</dc:date><dc:date>late</dc:date><dc:creator>Ann</dc:creator><dc:creator>Bob</dc:creator>
  <enclosure url="http://example.org/2.mp3" type="audio/mpeg"/><geo:lat>10</geo:lat>
</item>)"),
                                     &progress);

    // Only the channel link becomes a feed link; item links stay on their entries.
    EXPECT_EQ(hrefs(feed->links()), std::vector<std::string> { "http://example.org/" });
    ASSERT_EQ(feed->entries().size(), 2u);
    EXPECT_EQ(progress.count, 2) << "the rdf:RDF element itself is no entry";

    auto first = feed->entries()[0];
    EXPECT_EQ(first->title(), "First");
    EXPECT_EQ(hrefs(first->links()), std::vector<std::string> { "http://example.org/1" });
    EXPECT_EQ(first->summary(), "One & only");
    EXPECT_EQ(first->updated(), "first date");
    EXPECT_EQ(first->author(), "Ann");
    // With no guid element the normaliser builds one from the link href followed by the title.
    EXPECT_EQ(first->guid(), "http://example.org/1First");

    // RDF items keep the last title and creator, the first date, and know no enclosures or positions.
    auto second = feed->entries()[1];
    EXPECT_EQ(second->title(), "Second");
    EXPECT_EQ(second->summary(), "<description><p>Two</p></description>");
    EXPECT_EQ(second->updated(), "early");
    EXPECT_EQ(second->author(), "Bob");
    EXPECT_EQ(hrefs(second->links()), std::vector<std::string> { "http://example.org/2" });
    EXPECT_EQ(second->geoPoint(), nullptr);
}

// A base is the origin of the feed's story pages: one that is not a web address is ignored, and
// the first link gives the feed its host, as it does for a document without a base.
TEST(RSSParser, ABaseThatIsNotAWebAddressIsIgnored)
{
    // Other schemes, upper case, a leading space, a protocol-relative base and an empty one; none
    // may become the host.
    for (const char* base : {"file:///", "FILE:///etc/", " file:///", "javascript:alert(1)", "data:text/html,x", "//evil.example/", ""}) {
        SCOPED_TRACE(base);
        LogCapture log;
        auto feed = parseWith<RSSParser>(std::string(R"(<rss version="2.0" xml:base=")") + base
                                         + R"("><channel><link>http://127.0.0.1:18931/</link>)"
                                           R"(<item><title>T</title><link>stories/1</link><description>&lt;img src="x.png"&gt;</description></item>)"
                                           R"(</channel></rss>)");
        // The host comes from the channel link instead, without its trailing slash, and both the
        // relative story link and the image in the escaped description resolve against it.
        EXPECT_EQ(feed->host(), "http://127.0.0.1:18931");
        ASSERT_EQ(feed->entries().size(), 1u);
        auto& entry = *feed->entries()[0];
        EXPECT_EQ(hrefs(entry.links()), std::vector<std::string> { "http://127.0.0.1:18931/stories/1" });
        EXPECT_EQ(entry.thumbnail(), "http://127.0.0.1:18931/x.png");
        EXPECT_TRUE(entry.useHost());
    }
}

// A base still becomes the host when there are no items.
TEST(RSSParser, DocumentsWithoutItems)
{
    auto noItems = parseWith<RSSParser>(R"(<rss xml:base="http://base.example/"><channel><link>http://example.org/</link></channel></rss>)");
    EXPECT_TRUE(noItems->entries().empty());
    EXPECT_EQ(hrefs(noItems->links()), std::vector<std::string> { "http://example.org/" });
    EXPECT_EQ(noItems->host(), "http://base.example/");

    // The new document has no root element; both parsers must still return an empty feed, not
    // null.
    xmlDocPtr empty = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    for (auto feed : { RSSParser(empty, nullptr).parse(), ATOMParser(empty, nullptr).parse() }) {
        ASSERT_NE(feed, nullptr);
        EXPECT_TRUE(feed->entries().empty());
        EXPECT_TRUE(feed->links().empty());
        EXPECT_EQ(feed->host(), std::nullopt);
    }
    xmlFreeDoc(empty);
}

// RSS and Atom keep only the first 100 entries, while every RDF item is read.
TEST(ParserLimits, OneHundredItemsOrEntriesButEveryRDFItem)
{
    // Each format takes the index twice, for title and id.
    auto many = [](const char* format, int count) {
        std::string items;
        for (int i = 0; i < count; ++i)
            items += stringWithFormat(format, i, i);
        return items;
    };
    auto rssFeed = parseWith<RSSParser>(rss(many("<item><title>Item %d</title><guid>g%d</guid></item>", 150)));
    ASSERT_EQ(rssFeed->entries().size(), 100u);
    EXPECT_EQ(rssFeed->entries().back()->title(), "Item 99");

    auto atomFeed = parseWith<ATOMParser>(atom(many("<entry><title>Entry %d</title><id>e%d</id></entry>", 150)));
    ASSERT_EQ(atomFeed->entries().size(), 100u);
    EXPECT_EQ(atomFeed->entries().back()->title(), "Entry 99");

    auto rdfFeed = parseWith<RSSParser>(rdf(many("<item><title>Item %d</title><link>http://example.org/%d</link></item>", 150)));
    ASSERT_EQ(rdfFeed->entries().size(), 150u);
    EXPECT_EQ(rdfFeed->entries().back()->title(), "Item 149");
}

// xhtml content is kept as serialised markup with its namespace declaration dropped; text content
// is decoded and trimmed, but blank content keeps its element. A blank summary is kept as it is,
// while the description falls back to the title. The last title and last author name win, and the
// first of published and updated.
TEST(ATOMParser, EntryChildren)
{
    FieldCase cases[] = {
        { "xhtml content", "<content type=\"xhtml\">\n<div xmlns=\"http://www.w3.org/1999/xhtml\"><p>Hi</p></div>\n</content>", content,
          "<content type=\"xhtml\">\n<div><p>Hi</p></div>\n</content>" },
        { "text content is trimmed", "<content type=\"html\">\n  &lt;p&gt;Hi&lt;/p&gt;  \n</content>", content, "<p>Hi</p>" },
        { "blank content", "<content>  </content>", content, "<content>  </content>" },
        { "blank summary is kept", "<title>Hello</title><summary>   </summary>", summary, "   " },
        { "blank summary describes by title", "<title>Hello</title><summary>   </summary>", formattedDescription, "Hello" },
        { "summary of elements", "<summary><b>Bold</b></summary>", summary, "<summary><b>Bold</b></summary>" },
        { "last title", "<title>Draft</title><title>Final</title>", title, "Final" },
        { "published before updated", "<published>published text</published><updated>updated text</updated>", updated, "published text" },
        { "updated before published", "<updated>updated text</updated><published>published text</published>", updated, "updated text" },
        { "id", "<id>tag:example.org,2008:1</id>", guid, "tag:example.org,2008:1" },
        { "last author name", "<author><name>Ann</name><email>a@example.org</email><name>Bob</name></author>", author, "Bob" },
        { "media:thumbnail", R"(<media:thumbnail url="http://example.org/t.jpg"/>)", thumbnail, "http://example.org/t.jpg" },
    };
    for (auto& c : cases) {
        auto feed = parseWith<ATOMParser>(atom("<entry>" + c.body + "</entry>"));
        ASSERT_EQ(feed->entries().size(), 1u) << c.name;
        EXPECT_EQ(c.field(*feed->entries()[0]), c.expected) << c.name;
    }
}

// Feed links are read wherever they sit, even after entries, and the alternate goes before self;
// the host still comes from self, the first stored. The entry's relative alternate resolves
// against that host and comes before the enclosure.
TEST(ATOMParser, FeedAndEntryLinks)
{
    auto feed = parseWith<ATOMParser>(atom(R"(
<link rel="self" href="http://feeds.example.net/atom"/>
<title>Blog</title>
<entry><title>Post</title>
  <link rel="enclosure" type="audio/mpeg" href="http://example.org/post.mp3"/>
  <link rel="alternate" href="/posts/1"/>
</entry>
<link rel="alternate" href="http://example.org/"/>)"));

    EXPECT_EQ(hrefs(feed->links()), (std::vector<std::string> { "http://example.org/", "http://feeds.example.net/atom" }))
        << "the last child of the feed is read too";
    EXPECT_EQ(feed->host(), "http://feeds.example.net");
    ASSERT_EQ(feed->entries().size(), 1u);
    EXPECT_EQ(hrefs(feed->entries()[0]->links()),
              (std::vector<std::string> { "http://feeds.example.net/posts/1", "http://example.org/post.mp3" }));
}

// Under another namespace, entries are skipped while the feed link is still stored.
TEST(ATOMParser, EntriesOutsideTheAtomNamespaceAreNotRead)
{
    auto feed = parseWith<ATOMParser>(R"(<feed xmlns="http://purl.org/atom/ns#"><link href="http://example.org/"/>)"
                                      R"(<entry><title>Old Atom</title></entry></feed>)");
    EXPECT_TRUE(feed->entries().empty());
    EXPECT_EQ(hrefs(feed->links()), std::vector<std::string> { "http://example.org/" });
}

// A georss:point is split at one space, so two spaces or a single number leave longitude 0.
// geo:lat and geo:long may come in any order or alone, and a later point overwrites both, a
// one-number point resetting longitude to 0. An unreadable number reads as 0 but still makes a
// point, while an empty lat element makes none.
TEST(GeoParser, PositionsOfItems)
{
    struct Case {
        const char* name;
        std::string children;
        bool hasPoint;
        float lat;
        float lng;
    };
    Case cases[] = {
        { "point", "<georss:point>\n45.256 -71.92\n</georss:point>", true, 45.256f, -71.92f },
        { "point with two spaces", "<georss:point>45.256  -71.92</georss:point>", true, 45.256f, 0 },
        { "point with one number", "<georss:point>45.256</georss:point>", true, 45.256f, 0 },
        { "lat then long", "<geo:lat>10</geo:lat><geo:long>20</geo:long>", true, 10, 20 },
        { "long then lat", "<geo:long>20</geo:long><geo:lat>10</geo:lat>", true, 10, 20 },
        { "lat only", "<geo:lat>10</geo:lat>", true, 10, 0 },
        { "not a number", "<geo:lat>north</geo:lat><geo:long>20</geo:long>", true, 0, 20 },
        { "point overwrites lat and long", "<geo:lat>10</geo:lat><geo:long>20</geo:long><georss:point>1.5 2.5</georss:point>", true, 1.5f, 2.5f },
        { "one-number point after long", "<geo:long>20</geo:long><georss:point>5</georss:point>", true, 5, 0 },
        { "empty lat element", "<geo:lat/>", false, 0, 0 },
        { "nothing", "<title>Here</title>", false, 0, 0 },
    };
    for (auto& c : cases) {
        auto feed = parseWith<RSSParser>(rss("<item>" + c.children + "</item>"));
        ASSERT_EQ(feed->entries().size(), 1u) << c.name;
        auto point = feed->entries()[0]->geoPoint();
        ASSERT_EQ(point != nullptr, c.hasPoint) << c.name;
        if (point) {
            EXPECT_FLOAT_EQ(point->lat(), c.lat) << c.name;
            EXPECT_FLOAT_EQ(point->lng(), c.lng) << c.name;
        }
    }
}

// An Atom entry's point is read the same way, and the log line shows the trimmed text.
TEST(GeoParser, AtomEntriesAndThePointLogLine)
{
    LogCapture log;
    auto feed = parseWith<ATOMParser>(atom("<entry><title>Here</title><georss:point>\n  45.256 -71.92\n</georss:point></entry>"));
    EXPECT_TRUE(log.containsMessage("####### POINT 45.256 -71.92"));
    ASSERT_EQ(feed->entries().size(), 1u);
    ASSERT_NE(feed->entries()[0]->geoPoint(), nullptr);
    EXPECT_FLOAT_EQ(feed->entries()[0]->geoPoint()->lat(), 45.256f);
    EXPECT_FLOAT_EQ(feed->entries()[0]->geoPoint()->lng(), -71.92f);
}

// floatValue skips leading whitespace, then reads an optional sign, digits with an optional point,
// and an exponent only when digits follow it; trailing text is ignored, so 12.5 km is 12.5 and 1,5
// is 1. Hex, inf, nan, a lone point or sign, empty text and any underflow, such as 1e-60, give 0.
TEST(GeoParser, FloatValueReadsTheLeadingDecimalNumber)
{
    struct Case {
        const char* text;
        float expected;
    };
    Case cases[] = {
        { "45.256", 45.256f },
        { " \t\n-71.92", -71.92f },
        { "+3", 3 },
        { "-.5", -0.5f },
        { "7.", 7 },
        { "12.5 km", 12.5f },
        { "1,5", 1 },
        { "2.5E-1x", 0.25f },
        { "1e3", 1000 },
        { "5e", 5 },
        { "5e+", 5 },
        { "0x1A", 0 },
        { "inf", 0 },
        { "nan", 0 },
        { ".", 0 },
        { "-", 0 },
        { "", 0 },
        { "north", 0 },
        { "1e-60", 0 },
        { "0.00001e-50", 0 },
    };
    for (auto& c : cases)
        EXPECT_FLOAT_EQ(GeoParser::floatValue(c.text), c.expected) << '"' << c.text << '"';

    // Overflow gives infinity with the number's sign, even when a tiny mantissa is scaled past the
    // float range, as 0.0000001e60 is.
    EXPECT_EQ(GeoParser::floatValue("1e60"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(GeoParser::floatValue("-123456789e99999999999999999999"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(GeoParser::floatValue("0.0000001e60"), std::numeric_limits<float>::infinity());
}

} // namespace
} // namespace kw
