#include "feed/parse/AbstractParser.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <thread>

namespace kw {
namespace {

// The normaliser on its own: a parser with an empty feed whose host and links a test sets.
class Normaliser : public AbstractParser, public ParseProgress {
public:
    explicit Normaliser(std::optional<std::string> host = std::nullopt, LinkList feedLinks = {})
        : AbstractParser(nullptr, nullptr)
    {
        m_object = this;
        m_feed = Feed::create();
        m_feed->setHost(std::move(host));
        m_feed->setLinks(std::move(feedLinks));
    }
    void feedParserIncrementProcessingProgress() override { ++increments; }

    std::shared_ptr<Entry> add(std::shared_ptr<Entry> entry)
    {
        addObjectWithEntry(entry);
        return entry;
    }
    int increments = 0;
};

// One element parsed from text, kept alive with its document.
class Element {
public:
    explicit Element(const std::string& xml)
    {
        m_doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", XML_PARSE_RECOVER | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_NONET);
    }
    ~Element() { xmlFreeDoc(m_doc); }
    const xmlNode* node() const { return xmlDocGetRootElement(m_doc); }

private:
    xmlDocPtr m_doc = nullptr;
};

std::shared_ptr<Entry> entryWith(std::function<void(Entry&)> fill)
{
    auto entry = Entry::create();
    fill(*entry);
    return entry;
}

TEST(Normaliser, StoreLinks)
{
    struct Case {
        std::optional<std::string> host;
        std::string xml;
        std::optional<std::string> href;
        std::optional<std::string> hostAfter;
    };
    Case cases[] = {
        { std::nullopt, R"(<link href="http://a.example/x" url="http://b.example/">http://c.example/</link>)", "http://a.example/x", "http://a.example" },
        { std::nullopt, R"(<enclosure url="http://b.example:8080/e.mp3"/>)", "http://b.example:8080/e.mp3", "http://b.example" },
        { std::nullopt, R"(<link>http://c.example/text</link>)", "http://c.example/text", "http://c.example" },
        { "http://h.example", R"(<link href="/rel/path"/>)", "http://h.example/rel/path", "http://h.example" },
        { "http://h.example", R"(<link href="rel"/>)", "http://h.examplerel", "http://h.example" },
        { "http://h.example", R"(<link href="https://s.example/"/>)", "https://s.example/", "http://h.example" },
        { std::nullopt, R"(<link href="/no/host"/>)", "/no/host", std::nullopt },
        { std::nullopt, R"(<link rel="self"/>)", std::nullopt, std::nullopt },
    };
    for (auto& c : cases) {
        Normaliser normaliser(c.host);
        Element element(c.xml);
        LinkList list;
        auto link = normaliser.storeLinks(element.node(), list);
        EXPECT_EQ(link ? link->href() : std::nullopt, c.href) << c.xml;
        EXPECT_EQ(list.size(), c.href ? 1u : 0u) << c.xml;
        EXPECT_EQ(normaliser.feed()->host(), c.hostAfter) << c.xml;
    }
}

TEST(Normaliser, AlternateLinksGoFirst)
{
    Normaliser normaliser("http://h.example");
    LinkList list;
    Element self(R"(<link rel="self" href="http://h.example/self" type="application/rss+xml" title="Self"/>)");
    Element alternate(R"(<link rel="alternate" href="http://h.example/"/>)");
    normaliser.storeLinks(self.node(), list);
    normaliser.storeLinks(alternate.node(), list);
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
        { std::nullopt, "<img src=\"img/a.png\">", {}, "http://H.exampleimg/a.png", true },
        { std::nullopt, "<img\nsrc=\"http://i.example/my%20photo.jpg\">", {}, "http://i.example/my photo.jpg", false },
        { "", "<img src=\"http://i.example/from-summary.jpg\">", {}, "http://i.example/from-summary.jpg", false },
        { "<img src=\"http://i.example/c.jpg\">", "<img src=\"http://i.example/s.jpg\">", {}, "http://i.example/c.jpg", false },
        { std::nullopt, "no image", { Link::create("http://i.example/1.png", std::nullopt, "image/png"), Link::create("http://i.example/2.jpg", std::nullopt, "image/jpeg") },
          "http://i.example/2.jpg", false },
    };
    for (auto& c : cases) {
        Normaliser normaliser("http://feedhost.example", { feedLink });
        auto entry = normaliser.add(entryWith([&](Entry& e) {
            e.setContent(c.content);
            e.setSummary(c.summary);
            e.setLinks(c.links);
        }));
        EXPECT_EQ(entry->thumbnail(), c.thumbnail) << c.summary.value_or("");
        EXPECT_EQ(entry->useHost(), c.useHost) << c.summary.value_or("");
    }
    // Without feed links the feed's host completes the source; without either it stays as written.
    EXPECT_EQ(Normaliser("http://feedhost.example").add(entryWith([](Entry& e) { e.setSummary("<img src='/a.png'>"); }))->thumbnail(),
              "http://feedhost.example/a.png");
    EXPECT_EQ(Normaliser().add(entryWith([](Entry& e) { e.setSummary("<img src='/a.png'>"); }))->thumbnail(), "/a.png");
}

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
        { "http://twitter.com", "jdoe: <b>hi</b> &amp; bye", "jdoe", "jdoe:  hi   bye", "jdoe", "twitterUserTimeline" },
        { "http://news.example", "  Tom &amp; <b>Jerry</b>\nShow  ", std::nullopt, "Tom   Jerry Show", std::nullopt, std::nullopt },
    };
    for (auto& c : cases) {
        Normaliser normaliser(c.host);
        auto entry = normaliser.add(entryWith([&](Entry& e) {
            e.setTitle(c.title);
            e.setAuthor(c.author);
        }));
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
        Normaliser normaliser;
        auto entry = normaliser.add(entryWith([&](Entry& e) {
            e.setTitle(c.title);
            e.setAuthor(c.author);
            e.setSummary(c.summary);
            e.setContent(c.content);
            e.setLinks(c.links);
        }));
        EXPECT_EQ(entry->guid(), c.guid) << c.title.value_or("-");
        EXPECT_EQ(entry->formattedDescription(), c.description) << c.title.value_or("-");
    }
    Normaliser normaliser;
    auto kept = normaliser.add(entryWith([](Entry& e) {
        e.setGuid("given");
        e.setLinks(LinkList { Link::create("  http://u.example/x\t") });
    }));
    EXPECT_EQ(kept->guid(), "given");
    EXPECT_EQ((*kept->links())[0]->href(), "http://u.example/x") << "hrefs are trimmed";
}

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
        Normaliser normaliser;
        LogCapture capture;
        auto entry = normaliser.add(entryWith([&](Entry& e) { e.setUpdated(c.written); }));
        EXPECT_EQ(entry->updated(), c.shown) << c.written;
        EXPECT_TRUE(capture.lines().empty()) << c.written;
    }
}

TEST(Normaliser, CaptionsAndProgress)
{
    Normaliser normaliser;
    auto withCaption = normaliser.add(entryWith([](Entry& e) {
        e.setMediaSummary("\n  a caption \n");
        e.setSummary("<b>sum</b>");
    }));
    auto withoutCaption = normaliser.add(entryWith([](Entry& e) { e.setSummary("<b>raw summary</b>"); }));
    EXPECT_EQ(withCaption->mediaSummary(), "a caption");
    EXPECT_EQ(withoutCaption->mediaSummary(), "<b>raw summary</b>") << "the summary as it is, not cleaned";
    EXPECT_EQ(normaliser.increments, 2);
    auto entries = normaliser.feed()->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], withCaption);
    EXPECT_EQ(entries[1], withoutCaption);
}

TEST(NormaliserThreads, TwoParsesAtOnce)
{
    auto work = [](std::vector<std::string>& shown) {
        Normaliser normaliser("http://h.example");
        for (int i = 0; i < 200; ++i) {
            auto entry = normaliser.add(entryWith([i](Entry& e) {
                e.setTitle("Caf&eacute; &amp; <b>" + std::to_string(i) + "</b>");
                e.setSummary("<img src='/x.png'> text");
                e.setUpdated("Fri, 11 Dec 2026 15:04:05 +0100");
            }));
            shown.push_back(entry->updated().value_or("") + "|" + entry->title().value_or(""));
        }
    };
    std::vector<std::string> first, second;
    std::thread a([&] { work(first); });
    std::thread b([&] { work(second); });
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[7], "Fri, 11 Dec 2026 2:04:05 PM|Café   7");
}

} // namespace
} // namespace kw
