/*
 * Checks how raw feed bytes become a libxml2 document and then a feed. It covers encoding
 * detection from byte order marks, leading bytes and the XML declaration, the choice of parser by
 * root element, and the limits that keep hostile bodies cheap: deep nesting, entity bombs, NUL
 * bytes, countless attributes and thousands of items. Most tests pass byte spans to parseFeedBody
 * for a finished feed. The rest call feedDecoding::parseDocument, which hands back an xmlDoc the
 * test must free with xmlFreeDoc, and some then call feedFromDocument. Cases are tables of bodies
 * with a label streamed into each expectation so a failure names its case, and the last test
 * compares output against JSON fixtures on disk.
 */
#include "feed/parse/FeedDecoding.h"
#include "feed/parse/FeedDocument.h"
#include "feed/parse/AbstractParser.h"
#include "feed/parse/XMLNode.h"
#include "feed/model/FeedJSON.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kw {
namespace {

// Views the string's bytes without copying, so the string must outlive the span; every caller
// passes a string that lives through the whole parse.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

TEST(FeedDecoding, DeclaredEncodingIsReadFromTheFirst75Bytes)
{
    // The version attribute and sixty spaces take 79 bytes, so the encoding attribute starts after
    // the 75-byte window and must not be found.
    std::string late = "<?xml version=\"1.0\"" + std::string(60, ' ') + " encoding=\"ISO-8859-1\"?><rss/>";
    // The declaration is whole within the first 38 bytes, but the comment text pushes a two-byte
    // character so that its lead byte is the 75th byte; the expected empty result shows that a
    // window ending inside a character yields nothing at all.
    std::string cutInCharacter = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!--" + std::string(32, 'x') + "\xC3\xA9-->";
    // Guards the arithmetic above: if the prefix length changed, this case would stop testing a
    // cut character.
    ASSERT_EQ(cutInCharacter.find('\xC3'), 74u);
    struct Case {
        std::string body;
        std::string expected;
    };
    // Covers quotes of either kind, a line break before the attribute, a declaration with neither
    // version nor closing "?>", and absent or empty input; the declared name comes back as
    // written, not normalised.
    Case cases[] = {
        { R"(<?xml version="1.0" encoding="UTF-8"?><rss/>)", "UTF-8" },
        { R"(<?xml version='1.0' encoding='ISO-8859-1'?>)", "ISO-8859-1" },
        { "<?xml version=\"1.0\"\r\n   encoding=\"windows-1256\"?>", "windows-1256" },
        { R"(<?xml encoding="x")", "x" },
        { late, "" },
        { cutInCharacter, "" },
        { "<rss version=\"2.0\"/>", "" },
        { "", "" },
    };
    for (auto& c : cases)
        EXPECT_EQ(feedDecoding::declaredEncoding(bytesOf(c.body)), c.expected) << c.body;
}

TEST(FeedDecoding, EncodingRules)
{
    // A minimal feed with one item, so each body below either has a root element or, when only the
    // declaration is present, has nothing to parse.
    std::string rss = "<rss><channel><item><title>t</title></item></channel></rss>";
    struct Case {
        std::string body;
        std::string encoding;
        const char* why;
    };
    // The expected encoding is the one the document was finally parsed with. ISO-8859-1 and
    // windows-1256 are recognised in any letter case, but windows-1256 only in double quotes;
    // other names are tried as UTF-8. A body with no root element still reports UTF-8 when the
    // declaration says exactly "UTF-8", while "Utf-8" runs through every fallback and the last
    // one, US-ASCII, is reported.
    Case cases[] = {
        { R"(<?xml version="1.0" encoding="UTF-8"?>)" + rss, "UTF-8", "declared UTF-8" },
        { R"(<?xml version="1.0" encoding="UTF-8"?>)", "UTF-8", "declared UTF-8 is parsed once, even when it yields nothing" },
        { R"(<?xml version="1.0" encoding="utf-8"?>)" + rss, "UTF-8", "lower-case utf-8" },
        { R"(<?xml version="1.0" encoding='ISO-8859-1'?>)" + rss, "ISO-8859-1", "single quotes, capitals" },
        { R"(<?xml version="1.0" encoding="iso-8859-1"?>)" + rss, "ISO-8859-1", "lower case" },
        { R"(<?xml version="1.0" encoding="Windows-1256"?>)" + rss, "windows-1256", "windows-1256 in any case" },
        { R"(<?xml version="1.0" encoding='windows-1256'?>)" + rss, "UTF-8", "windows-1256 in single quotes is tried as UTF-8" },
        { R"(<?xml version="1.0" encoding="windows-1252"?>)" + rss, "UTF-8", "another code page is tried as UTF-8" },
        { R"(<?xml version="1.0" encoding="Utf-8"?>)", "US-ASCII", "not exactly UTF-8: nothing parses, every fallback is tried" },
        { rss, "UTF-8", "no declaration" },
    };
    for (auto& c : cases) {
        auto parsed = feedDecoding::parseDocument(bytesOf(c.body));
        EXPECT_EQ(parsed.encoding, c.encoding) << c.why;
        // parseDocument may return no document; when it does return one, the caller owns it and
        // frees it here.
        if (parsed.document)
            xmlFreeDoc(parsed.document);
    }
}

// UTF-16 and UTF-32 are known from their first bytes (a byte order mark, or "<" in that form),
// whatever the declaration says, and read whole: text beyond ASCII and beyond the BMP included.
TEST(FeedDecoding, UTF16AndUTF32AreReadAsTheirFirstBytesSay)
{
    // Mixes two-, three- and four-byte UTF-8 characters, the last outside the BMP, so surrogate
    // pairs in UTF-16 are exercised.
    const std::string title = "Caf\u00e9 \u2615 \u5317\u4eac \U0001F30A";
    // Builds the same two-item feed with any declared encoding name, so the declaration can
    // disagree with the bytes.
    auto document = [&](const char* declared) {
        return std::string("<?xml version=\"1.0\" encoding=\"") + declared + "\"?><rss><channel><item><title>" + title
            + "</title></item><item><title>Two</title></item></channel></rss>";
    };
    // Converts UTF-8 text to the named ICU form. The buffer allows four bytes per UTF-16 code unit
    // plus slack, which is enough for UTF-32, where no unit needs more than four bytes; the result
    // is then trimmed to the length extract reports.
    auto encoded = [](const std::string& utf8, const char* form) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(form, &status);
        auto text = icu::UnicodeString::fromUTF8(utf8);
        std::string out(static_cast<size_t>(text.length()) * 4 + 8, '\0');
        int32_t length = text.extract(out.data(), static_cast<int32_t>(out.size()), converter, status);
        ucnv_close(converter);
        EXPECT_TRUE(U_SUCCESS(status)) << form;
        out.resize(static_cast<size_t>(length));
        return out;
    };
    using namespace std::string_literals;
    struct Case {
        std::string body;
        const char* encoding;
    };
    // The explicit LE and BE converters write no byte order mark, so the marked cases prepend one
    // by hand and the unmarked ones must be detected from how "<" is encoded. The UTF-32LE mark
    // begins with the UTF-16LE mark, so telling them apart takes all four bytes.
    const Case cases[] = {
        { "\xFF\xFE"s + encoded(document("UTF-16"), "UTF-16LE"), "UTF-16LE" },
        { "\xFE\xFF"s + encoded(document("UTF-16"), "UTF-16BE"), "UTF-16BE" },
        { encoded(document("UTF-16"), "UTF-16LE"), "UTF-16LE" },
        { encoded(document("UTF-16"), "UTF-16BE"), "UTF-16BE" },
        { "\xFF\xFE\0\0"s + encoded(document("UTF-32"), "UTF-32LE"), "UTF-32LE" },
        { "\0\0\xFE\xFF"s + encoded(document("UTF-32"), "UTF-32BE"), "UTF-32BE" },
        { encoded(document("UTF-32"), "UTF-32LE"), "UTF-32LE" },
        { encoded(document("UTF-32"), "UTF-32BE"), "UTF-32BE" },
        // The bytes win over a declaration that names another encoding.
        { encoded(document("ISO-8859-1"), "UTF-16LE"), "UTF-16LE" },
    };
    // Each body is checked twice: first the encoding parseDocument reports, then the titles of the
    // feed parseFeedBody builds, so the text itself must survive decoding and not just the name.
    for (auto& c : cases) {
        auto parsed = feedDecoding::parseDocument(bytesOf(c.body));
        EXPECT_EQ(parsed.encoding, c.encoding);
        if (parsed.document)
            xmlFreeDoc(parsed.document);
        auto feed = parseFeedBody(bytesOf(c.body));
        // ASSERT stops this case before entries are indexed if the count is wrong.
        ASSERT_EQ(feed->entryCount(), 2u) << c.encoding;
        EXPECT_EQ(feed->entries()[0]->title(), title) << c.encoding;
        EXPECT_EQ(feed->entries()[1]->title(), "Two") << c.encoding;
    }
}

TEST(FeedDecoding, RootElementChoosesTheParser)
{
    // An Atom parser reads the feed element's links in any namespace; the RSS parser looks for a
    // channel and finds none.
    auto otherNamespace = parseFeedBody(bytesOf(R"(<x:feed xmlns:x="urn:other"><x:link href="http://a.example/"/></x:feed>)"));
    // Only an Atom-style parser collects links from a feed element, so one link here shows that
    // the root's local name chose the parser despite the unknown namespace.
    ASSERT_EQ(otherNamespace->links().size(), 1u);
    EXPECT_EQ(otherNamespace->links()[0]->href(), "http://a.example/");
    auto rss = parseFeedBody(bytesOf(R"(<rss><channel><link>http://b.example/</link><item><title>x</title></item></channel></rss>)"));
    EXPECT_EQ(rss->entryCount(), 1u);
    // The host comes from the channel link, with its trailing slash dropped.
    EXPECT_EQ(rss->host(), "http://b.example");
}

TEST(FeedDecoding, BadBodiesGiveAFeedInBoundedTime)
{
    // Builds 100000 unclosed elements; a recursive walk of such a tree would go that deep.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // Puts 50 MiB of text in one title; its bound below is the whole body size, so only time and
    // success are really tested here.
    std::string hugeText = "<rss><channel><item><title>" + std::string(50 * 1024 * 1024, 'x') + "</title></item></channel></rss>";
    // Entity a is 10 characters and each of b through k holds ten references to the one before, so
    // k would expand to 10 to the 11th characters; the title and the description use it three
    // times in all.
    std::string bomb = R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa">)";
    char previous = 'a';
    for (char name = 'b'; name <= 'k'; ++name) {
        bomb += stringWithFormat("<!ENTITY %c \"", name);
        for (int i = 0; i < 10; ++i)
            bomb += stringWithFormat("&%c;", previous);
        bomb += "\">";
        previous = name;
    }
    bomb += "]><rss><channel><item><title>&k;</title><description>&k;&k;</description></item></channel></rss>";
    std::string garbage;
    // A fixed seed makes the garbage identical on every run, so a failure can be reproduced.
    std::srand(7);
    for (int i = 0; i < 100000; ++i)
        garbage += static_cast<char>(std::rand() & 0xff);
    // The second title holds bytes that are not valid UTF-8 while the first item is clean, so a
    // bad item must not take the whole feed down.
    std::string badUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><item><title>ok</title></item><item><title>bad \xC3\x28 \xFF here</title></item></channel></rss>";

    struct Case {
        std::string body;
        const char* what;
        size_t largestText;
    };
    // largestText caps every title and summary; for the bomb, 1000 characters is far below any
    // real expansion, so a pass means its entities were not expanded.
    Case cases[] = {
        { "", "empty", 0 },
        { "this is not XML at all", "plain text", 0 },
        { garbage, "binary garbage", 100000 },
        { deep, "nested 100 000 levels", 0 },
        { hugeText, "a 50 MB text node", hugeText.size() },
        { bomb, "entity expansion bomb", 1000 },
        { badUTF8, "invalid UTF-8 in a UTF-8 document", 100 },
    };
    for (auto& c : cases) {
        auto start = std::chrono::steady_clock::now();
        auto feed = parseFeedBody(bytesOf(c.body));
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Every body, even an empty or binary one, must still produce a feed object with no more
        // than two entries, and within 20 seconds.
        ASSERT_TRUE(feed) << c.what;
        EXPECT_LT(seconds, 20.0) << c.what;
        EXPECT_LE(feed->entryCount(), 2u) << c.what;
        for (auto& entry : feed->entries()) {
            EXPECT_LE(entry->title().value_or("").size(), c.largestText) << c.what;
            EXPECT_LE(entry->summary().value_or("").size(), c.largestText) << c.what << ": nothing expanded";
        }
    }
}

// Missing titles become "(none)", so a title-less entry still shows up in the compared list
// instead of vanishing.
std::vector<std::string> titlesOf(const Feed& feed)
{
    std::vector<std::string> titles;
    for (auto& entry : feed.entries())
        titles.push_back(entry->title().value_or("(none)"));
    return titles;
}

// Entities a feed declares for itself are expanded wherever it uses them, as the feed meant.
TEST(FeedDecoding, DeclaredEntitiesAreExpandedWhereTheFeedUsesThem)
{
    // who refers to site, so expansion must recurse; bold holds markup, which tests what an entity
    // with elements adds to plain text.
    const std::string declarations = R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY site "Example"><!ENTITY who "&site; Ann">)"
                                     R"(<!ENTITY base "http://e.example"><!ENTITY bold "<b>x</b>y">]>)";
    struct Case {
        std::string body;
        const char* what;
        std::string title;
        std::string href;
        std::string summaryHas;
    };
    // A title takes only text: a&bold; gives "ay", leaving out the b element's text. Summaries
    // keep markup, with entities resolved in attributes too, and &amp; decodes to a bare
    // ampersand. Links are read from an href attribute or from element text.
    Case cases[] = {
        { declarations + R"(<rss><channel><item><title>&who; wrote</title><link href="&base;/a"/><description><p a="&site;">&who;</p></description></item></channel></rss>)",
          "RSS: title, attribute, markup", "Example Ann wrote", "http://e.example/a", R"(<p a="Example">Example Ann</p>)" },
        { declarations + R"(<rss><channel><item><title>a&bold;</title><link>&base;/b</link><description>&amp;&who;</description></item></channel></rss>)",
          "entity holding markup: its text only; text of a link", "ay", "http://e.example/b", "&Example Ann" },
        { declarations + R"(<feed xmlns="http://www.w3.org/2005/Atom"><entry><title>&who;</title><link href="&base;/c"/><summary>&site;</summary></entry></feed>)",
          "Atom", "Example Ann", "http://e.example/c", "Example" },
        { declarations + R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"><item><title>&who;</title><link>&base;/d</link></item></rdf:RDF>)",
          "RDF", "Example Ann", "http://e.example/d", "" },
    };
    for (auto& c : cases) {
        auto feed = parseFeedBody(bytesOf(c.body));
        ASSERT_EQ(feed->entryCount(), 1u) << c.what;
        auto& entry = feed->entries()[0];
        EXPECT_EQ(entry->title(), c.title) << c.what;
        // ASSERT keeps front() from being called on an absent or empty link list.
        ASSERT_TRUE(entry->links() && !entry->links()->empty()) << c.what;
        EXPECT_EQ(entry->links()->front()->href(), c.href) << c.what;
        EXPECT_NE(entry->summary().value_or("").find(c.summaryHas), std::string::npos) << c.what << ": " << entry->summary().value_or("");
    }
}

// A few hundred bytes of declarations can stand for gigabytes. Whatever way entities are used, a
// parse yields at most a small multiple of the document, quickly, and says it left text out.
TEST(FeedDecoding, EntityExpansionStaysWithinAMultipleOfTheDocument)
{
    // Concatenates the text the given number of times; zero or fewer gives an empty string.
    auto repeated = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    };
    // A single entity of 100000 characters; the 1000 references in many would expand it to 100
    // million.
    const std::string big = "<!DOCTYPE x [<!ENTITY a \"" + std::string(100000, 'A') + "\">]>";
    // l0 holds the leaf and each of l1 through l10 holds ten references to the level below, so l10
    // stands for 10 to the 10th copies of the leaf. With "lol" that is 30 billion characters; with
    // an empty leaf it is pure expansion work that produces no output.
    auto laughs = [](const std::string& leaf) {
        std::string declarations = "<!DOCTYPE x [<!ENTITY l0 \"" + leaf + "\">";
        for (int level = 1; level <= 10; ++level) {
            declarations += stringWithFormat("<!ENTITY l%d \"", level);
            for (int i = 0; i < 10; ++i)
                declarations += stringWithFormat("&l%d;", level - 1);
            declarations += "\">";
        }
        return declarations + "]>";
    };
    const std::string many = repeated("&a;", 1000);
    const std::string rdf = R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/">)";
    const std::string atom = R"(<feed xmlns="http://www.w3.org/2005/Atom">)";
    struct Case {
        std::string body;
        const char* what;
    };
    // The cases spread references over attributes, element text, nested markup, many small items
    // and each of the three feed formats, so every place a parser reads text is tested.
    Case cases[] = {
        { big + "<rss><channel><item><link href=\"" + many + "\"/></item></channel></rss>", "one entity a thousand times in an attribute" },
        { big + "<rss><channel><item><title>" + many + "</title><description>" + many + "</description></item></channel></rss>", "in element text" },
        { big + "<rss><channel><item><description><p title=\"" + many + "\">" + many + "</p></description></item></channel></rss>", "in markup" },
        { big + "<rss><channel>" + repeated("<item><link href=\"&a;&a;\"/></item>", 100) + "</channel></rss>", "a little in each of many items" },
        { big + rdf + "<item><title>" + many + "</title><link>" + many + "</link></item></rdf:RDF>", "RDF" },
        { big + atom + "<entry><title>" + many + "</title><link href=\"" + many + "\"/><thumbnail url=\"" + many + "\"/></entry></feed>", "Atom" },
        { laughs("lol") + "<rss><channel><item><title>&l10;</title><link href=\"&l10;\"/><description>&l10;</description></item></channel></rss>",
          "billion laughs" },
        { laughs("") + "<rss><channel><item><title>&l10;</title><link href=\"&l10;\"/></item></channel></rss>", "ten billion empty expansions" },
    };
    for (auto& c : cases) {
        LogCapture capture;
        auto start = std::chrono::steady_clock::now();
        auto feed = parseFeedBody(bytesOf(c.body));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0) << c.what;
        // Size is measured on the serialized JSON of the whole feed, so text that reached any
        // field counts against the bound.
        size_t produced = feedToJSON(*feed).dump().size();
        // Text can show up twice (summary and caption, title and guid), so the bound has room.
        EXPECT_LT(produced, 4 * xml::entityBudgetFor(c.body.size())) << c.what;
        // Even a case whose budget runs out keeps at least its first entry.
        EXPECT_GE(feed->entryCount(), 1u) << c.what;
    }

    // A spent budget stops entities, not the document's own text and markup.
    auto feed = parseFeedBody(bytesOf(big + "<rss><channel><item><title>" + many + "</title></item><item><title>Plain &amp; own</title>"
                                      "<link href=\"http://p.example/\"/><description><p>kept</p></description></item></channel></rss>"));
    // The first item's thousand references spend the budget; the second item's own text, character
    // reference, attribute and markup must still come through whole.
    ASSERT_EQ(feed->entryCount(), 2u);
    auto& plain = feed->entries()[1];
    EXPECT_EQ(plain->title(), "Plain & own");
    EXPECT_EQ(plain->links()->front()->href(), "http://p.example/");
    // The summary keeps the description element itself along with its children.
    EXPECT_EQ(plain->summary(), "<description><p>kept</p></description>");
}

// libxml2 ends a document at a NUL byte; the stories after one must not be lost with it.
TEST(FeedDecoding, ANulByteLosesNothingAfterIt)
{
    // Makes UTF-16LE by following each byte with a zero byte, which is right only for ASCII input,
    // and that is all it gets. In these bodies every other byte is NUL, yet they must be read as
    // UTF-16 rather than cut off.
    auto utf16 = [](const std::string& ascii) {
        std::string out;
        for (char c : ascii) {
            out += c;
            out += '\0';
        }
        return out;
    };
    const std::string three = "<rss><channel><item><title>One</title></item><item><title>Two</title></item><item><title>Three</title></item></channel></rss>";
    using namespace std::string_literals;
    struct Case {
        std::string body;
        const char* what;
    };
    // A NUL inside a title or a tag name is dropped rather than ending the document: "T\0wo" must
    // read as "Two", and "<ti\0tle>" must still open a title.
    Case cases[] = {
        { "<rss><channel><item><title>One</title></item>\0<item><title>Two</title></item><item><title>Three</title></item></channel></rss>"s, "between items" },
        { "<rss><channel><item><title>One</title></item><item><title>T\0wo</title></item><item><ti\0tle>Three</title></item></channel></rss>"s,
          "in a title and in a tag" },
        { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\0<rss><channel><item><title>One</title></item><item><title>Two</title></item><item><title>Three</title></item></channel></rss>\0"s,
          "in a document declared ISO-8859-1, at both ends" },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss>\0\0\0<channel><item><title>One</title></item><item><title>Two</title></item><item><title>Three</title></item></channel></rss>"s,
          "several in a document declared UTF-8" },
        { "\xFF\xFE"s + utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + three), "UTF-16 with a byte order mark: its NULs are text" },
        { utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + three), "UTF-16 little-endian without a mark" },
    };
    for (auto& c : cases) {
        auto feed = parseFeedBody(bytesOf(c.body));
        EXPECT_EQ(titlesOf(*feed), (std::vector<std::string> { "One", "Two", "Three" })) << c.what;
    }
}

// libxml2 takes time quadratic or worse in the attributes of one tag; past any number a feed
// uses, the rest are left out and the document reads on.
TEST(FeedDecoding, ATagWithCountlessAttributesKeepsTheFirstAndTheRest)
{
    // Builds 200000 attributes of about eleven bytes each, over two megabytes on a single tag.
    std::string attributes;
    for (int i = 0; i < 200000; ++i)
        attributes += stringWithFormat(" a%d='1'", i);
    struct Case {
        std::string tag;
        const char* what;
        std::string href;
    };
    // The href comes first, so it is among the attributes that are kept; the third tag is never
    // closed and runs into the item's end tag.
    Case cases[] = {
        { "<link href='http://a.example/'" + attributes + "/>", "empty element", "http://a.example/" },
        { "<link href=\"http://a.example/\"" + attributes + " >x</link>", "with content", "http://a.example/" },
        { "<link href='http://a.example/'" + attributes, "cut off by the next tag", "http://a.example/" },
    };
    for (auto& c : cases) {
        // The second item after the tag shows that reading resumes once the attributes are cut.
        std::string body = "<rss><channel><item><title>One</title>" + c.tag + "</item><item><title>Two</title></item></channel></rss>";
        auto start = std::chrono::steady_clock::now();
        auto feed = parseFeedBody(bytesOf(body));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0) << c.what;
        EXPECT_EQ(titlesOf(*feed), (std::vector<std::string> { "One", "Two" })) << c.what;
        // Guards each step of the lookup, so a missing link is reported as a failure instead of
        // indexing an empty list.
        if (feed->entryCount() > 0 && feed->entries()[0]->links() && !feed->entries()[0]->links()->empty())
            EXPECT_EQ(feed->entries()[0]->links()->front()->href(), c.href) << c.what;
        else
            ADD_FAILURE() << c.what << ": no link";
    }
}

// Counts every descendant of node but not the node itself, recursing once per level; a null node
// counts as zero.
size_t nodesBelow(const xmlNode* node)
{
    size_t count = 0;
    for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next)
        count += 1 + nodesBelow(child);
    return count;
}

// Builds items numbered from through to inclusive, each with a title, a relative link, a
// description holding an escaped ampersand, and the extra markup inside the item; an empty range
// gives an empty string.
std::string items(int from, int to, const std::string& extra = {})
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += stringWithFormat("<item><title>Story %d</title><link>/s/%d</link><description>Text &amp; more %d</description>%@</item>\n", i, i, i,
                                 extra);
    return text;
}

// A feed of thousands of stories must not become a tree of thousands: the parsers read the first
// hundred. Whatever is left out, the feed must come out exactly as from the whole tree.
TEST(FeedDecoding, StoriesPastTheLimitAreLeftOutOfTheTreeWithoutChangingTheFeed)
{
    // Builds 150 Atom entries, more than are read, each with an id and a relative link.
    std::string entries;
    for (int i = 1; i <= 150; ++i)
        entries += stringWithFormat("<entry><title>Post %d</title><id>tag:%d</id><link href=\"/p/%d\"/><content>Body %d</content></entry>\n", i, i, i, i);
    // An item inside an item, to check how nested items are counted.
    std::string nested = "<item><title>Nested</title><item><title>Inner</title></item></item>";
    // libxml2 gives up on an unfinished start tag and carries on in its parent: the b below belongs to
    // the item, the link to the channel.
    std::string brokenStartTag = "<rss><channel>" + items(1, 109) + "<item><title a=\"1\"<b>x</b></item>" + items(111, 114)
        + "<item a=\"1\"<link>http://late.example/</link></channel></rss>";

    struct Case {
        std::string body;
        const char* what;
        bool leavesOut;
    };
    // leavesOut says whether the limited parse must build a smaller tree. Where it is false, no
    // items are dropped, either because they are not counted or because all of them fit, so both
    // trees must match node for node.
    Case cases[] = {
        { "<rss><channel>" + items(1, 250) + "<title>Late</title><link>http://late.example/</link></channel></rss>", "RSS, channel fields after the items", true },
        { "<rss><channel>" + items(1, 29) + nested + items(31, 60) + "</channel>" + items(61, 80) + "<channel>" + items(81, 200)
              + "<link>http://second.example/</link></channel></rss>",
          "items nested in items, items at the root, a second channel", true },
        { brokenStartTag, "broken start tags in and around left-out items", true },
        { "<?xml version=\"1.0\"?><rss><channel>text " + items(1, 120, "<!-- note --><?pi x?><![CDATA[<b>cdata</b>]]>&unknown;")
              + " more text<title>T</title></channel></rss>",
          "comments, processing instructions, CDATA and references inside and between items", true },
        { "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY many \"<item><title>from an entity</title></item>\">]><rss><channel>"
              + items(1, 50, "&many;") + items(51, 150, "&many;") + "</channel></rss>",
          "an entity holding items, referenced inside kept and left-out items", true },
        { "<rss><channel>" + items(1, 120) + "<item><title>cut off", "a document ending inside a left-out item", true },
        { "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Blog</title>" + entries + "<link href=\"http://late.example/\"/></feed>",
          "Atom, a link after the entries", true },
        { "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\"><channel><link>http://r.example/</link></channel>"
              + items(1, 150) + "</rdf:RDF>",
          "RSS 1.0 items live in a namespace: every one is read and kept", false },
        { "<rss><x:channel xmlns:x=\"urn:x\">" + items(1, 150) + "</x:channel></rss>", "items of a channel in another namespace are kept", false },
        { "<rss><channel>" + items(1, 150, "<x:item xmlns:x=\"urn:x\">not a story</x:item><item>nested</item>") + "</channel></rss>",
          "only items without a namespace are counted, nested ones included", true },
        { "<rss><channel>" + items(1, 100) + "</channel></rss>", "exactly as many items as are read", false },
    };
    // Parses each body twice, once whole and once with the default entry limit, and requires the
    // same encoding and identical indented JSON, so anything the limited tree drops must be
    // something no parser reads.
    for (auto& c : cases) {
        auto whole = feedDecoding::parseDocument(bytesOf(c.body));
        auto lean = feedDecoding::parseDocument(bytesOf(c.body), AbstractParser::maxEntriesDefault);
        ASSERT_TRUE(whole.document && lean.document) << c.what;
        EXPECT_EQ(lean.encoding, whole.encoding) << c.what;
        auto fromWhole = feedDecoding::feedFromDocument(whole.document);
        auto fromLean = feedDecoding::feedFromDocument(lean.document);
        EXPECT_GT(fromWhole->entryCount(), 0u) << c.what;
        EXPECT_EQ(feedToJSON(*fromLean).dump(2), feedToJSON(*fromWhole).dump(2)) << c.what;
        // In libxml2, xmlDoc begins with the same fields as xmlNode, so children reaches the
        // document's top-level nodes.
        size_t wholeNodes = nodesBelow(reinterpret_cast<xmlNode*>(whole.document));
        size_t leanNodes = nodesBelow(reinterpret_cast<xmlNode*>(lean.document));
        if (c.leavesOut)
            EXPECT_LT(leanNodes, wholeNodes) << c.what;
        else
            EXPECT_EQ(leanNodes, wholeNodes) << c.what;
        // Both documents are freed only after their last use in this case.
        xmlFreeDoc(whole.document);
        xmlFreeDoc(lean.document);
    }
}

// The realistic fixtures and what the app makes of them, checked by reading. Run with
// KW_UPDATE_GOLDENS=1 to rewrite them after a deliberate change, then read the diff.
TEST(FeedDecoding, RealisticFeedsMatchTheirGoldenOutput)
{
    // KW_FIXTURES_DIR is supplied at build time; each fixture is an .xml body beside its .json
    // golden file.
    const std::filesystem::path folder = std::filesystem::path(KW_FIXTURES_DIR) / "feeds";
    const char* fixtures[] = { "podcast", "news", "atom-blog", "rdf", "georss", "twitter-search", "twitter-timeline",
                               "arabic-1256", "latin1", "utf16", "many-items", "truncated" };
    bool update = std::getenv("KW_UPDATE_GOLDENS") != nullptr;
    for (const char* name : fixtures) {
        // readFileBytes returns either the bytes or an error, and the error message is streamed
        // when it fails.
        auto body = readFileBytes(folder / (std::string(name) + ".xml"));
        ASSERT_TRUE(body) << body.error();
        // The indented JSON ends with a newline so it matches files written by the update branch.
        std::string json = feedToJSON(*parseFeedBody(body.value())).dump(2) + "\n";
        auto goldenPath = folder / (std::string(name) + ".json");
        // In update mode the golden file is overwritten and the comparison skipped, so the test
        // passes whatever the output; the temporary stream flushes and closes at the end of the
        // statement.
        if (update) {
            std::ofstream(goldenPath) << json;
            continue;
        }
        auto golden = readFileBytes(goldenPath);
        ASSERT_TRUE(golden) << golden.error();
        // The comparison is of whole strings, so any change in a field, its order or its spacing
        // fails the fixture by name.
        EXPECT_EQ(json, std::string(golden->begin(), golden->end())) << name;
    }
}

} // namespace
} // namespace kw
