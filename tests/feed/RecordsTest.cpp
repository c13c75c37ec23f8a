/*
 * Checks the feed record types through what they show from outside: how an entry picks its display
 * text and its media link, how links are sorted into audio and live streams, how an entry becomes
 * a script object that a JavaScript engine must accept whatever its fields hold, and how a feed
 * archives to a binary property list and back. A shared builder fills every field with values that
 * vary by index. The round-trip, decoding, damage and snapshot tests can then compare whole
 * encoded records rather than single fields. Captured log output is used to check both how many
 * lines are written and their wording.
 */
#include "feed/model/Entry.h"
#include "feed/model/Feed.h"
#include "feed/text/XMLEntities.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "support/JavaScript.h"


#include <gtest/gtest.h>

namespace kw {
namespace {

// Builds a link with only an address and a type. Passing null for either gives an absent optional
// rather than an empty string, which is how the tests reach links with no type or no address; the
// other two fields stay absent.
std::shared_ptr<Link> typed(const char* type, const char* href = "http://example.org/x")
{
    return Link::create(href ? std::optional<std::string>(href) : std::nullopt, std::nullopt,
                        type ? std::optional<std::string>(type) : std::nullopt, std::nullopt);
}

TEST(Entry, DisplayContentFallsBackThroughContentSummaryTitle)
{
    // One row of the fallback table: the three fields given to the entry and the display content
    // expected back.
    struct Case {
        std::optional<std::string> content, summary, title, expected;
    };
    // Empty and absent are treated alike when choosing: a row with empty content and summary and
    // the title "t" yields "t". The last row shows the title is still the final fallback even when
    // empty: it returns "" rather than absent.
    Case cases[] = {
        { "body", "sum", "t", "body" },
        { "", "sum", "t", "sum" },
        { std::nullopt, "sum", "t", "sum" },
        { "", "", "t", "t" },
        { std::nullopt, std::nullopt, std::nullopt, std::nullopt },
        { "", "", "", "" },
    };
    // A fresh entry per row, so no field set by an earlier row can change the choice.
    for (auto& c : cases) {
        Entry entry;
        entry.setContent(c.content);
        entry.setSummary(c.summary);
        entry.setTitle(c.title);
        EXPECT_EQ(entry.getDisplayContent(), c.expected);
    }
}

TEST(Entry, MediaLinkIsTheFirstAudioOrVideoTypeInOrder)
{
    Entry entry;
    auto audio = typed("audio/mpeg");
    // The null type, the image, and the mixed-case "Audio/MPEG" are all passed over, so the match
    // is case-sensitive. The first lowercase audio link wins even though a video link follows it.
    // The comparison is by pointer, so the entry returns the stored link itself.
    entry.setLinks(LinkList { typed(nullptr), typed("image/jpeg"), typed("Audio/MPEG"), audio, typed("video/mp4") });
    EXPECT_EQ(entry.getMediaLink(), audio);
    // A mixed-case video type is the only candidate here, and it is not matched, so the result is
    // null.
    entry.setLinks(LinkList { typed("Video/MP4"), typed(nullptr) });
    EXPECT_EQ(entry.getMediaLink(), nullptr);
    // An absent list gives null just as a list with no match does.
    entry.setLinks(std::nullopt);
    EXPECT_EQ(entry.getMediaLink(), nullptr);
}

TEST(Entry, LinksAreCopiedOnAssignment)
{
    LinkList mine { typed("audio/mpeg") };
    Entry entry;
    // A new entry starts with an empty list, not an absent one; the decoding test relies on that
    // difference.
    EXPECT_TRUE(entry.links() && entry.links()->empty()) << "a new entry has an empty list";
    entry.setLinks(mine);
    // Growing the caller's list after setLinks leaves the entry's count at one, so setLinks keeps
    // its own list rather than referring to the caller's.
    mine.push_back(typed("video/mp4"));
    EXPECT_EQ(entry.links()->size(), 1u);
    // Setting nullopt makes links() absent, which is distinct from the empty list a new entry has.
    entry.setLinks(std::nullopt);
    EXPECT_FALSE(entry.links());
}

TEST(Link, AudioAndLiveStreamingTests)
{
    struct Case {
        const char* type;
        const char* href;
        bool audio;
        bool live;
    };
    // isAudio is case-sensitive on the type. In these rows the live check accepts an uppercase
    // ".M3U8" address under a video type. It still answers no for a lowercase stream address with
    // no type, and for a streaming type with no address.
    Case cases[] = {
        { "audio/mpeg", "http://a/b.mp3", true, false },
        { "Audio/MPEG", "http://a/b.mp3", false, false },
        { "video/mp4", "http://a/STREAM.M3U8", false, true },
        { nullptr, "http://a/stream.m3u8", false, false },
        { "application/x-mpegURL", nullptr, false, false },
    };
    for (auto& c : cases) {
        auto link = typed(c.type, c.href);
        EXPECT_EQ(link->isAudio(), c.audio) << c.href;
        // The capture starts after isAudio, so only the lines written by isHttpLiveStreaming are
        // compared.
        LogCapture capture;
        EXPECT_EQ(link->isHttpLiveStreaming(), c.live) << c.href;
        // Exactly two lines per call: the address being tested, then the answer given.
        EXPECT_EQ(capture.messages(), (std::vector<std::string> { stringWithFormat("the link to test: %@", c.href),
                                                                  c.live ? "returning YES for httplivestreaming" : "returning NO for httplivestreaming" }));
    }
}

TEST(Entry, EntryObjectExample)
{
    Entry entry;
    entry.setTitle("Tom & Jerry's\nShow");
    entry.setAuthor("Ann O'Neil");
    entry.setContent("<p>Hi</p>");
    const std::string tabs(8, '\t');
    // Every statement is preceded by eight tabs. Some statements end in a space and others do not,
    // and the string must match byte for byte. The title's newline is dropped rather than escaped,
    // "&" and "'" become XML entities, the absent guid and updated print as '(null)', and the
    // content's markup is entity-encoded.
    EXPECT_EQ(entry.toJavascript(), tabs + "tessaly_entry = new Object(); " + tabs + "tessaly_entry.guid='(null)';" + tabs
                                        + "tessaly_entry.title='Tom &amp; Jerry&apos;sShow'; " + tabs + "tessaly_entry.author='Ann O&apos;Neil';"
                                        + tabs + "tessaly_entry.updated='(null)';" + tabs + "tessaly_entry.content='&lt;p&gt;Hi&lt;/p&gt;';");
}

// Runs the entry object in a real JavaScript engine and reads the fields back.
using Script = test::JavaScript;

// Each value goes into every string field at once. The generated script must run without error,
// and each field must read back as the XML-encoded value with line feeds removed.
TEST(Entry, EntryObjectIsValidScriptWhateverTheFeedHolds)
{
    const char* hostile[] = {
        "Ann O'Neil",
        "say \"hi\"",
        "trailing backslash \\",
        "\\'; pwned = 1; '",
        "line\r\nbreaks\rand\nfeeds",
        "</script><script>pwned = 1</script>",
        "separators \xE2\x80\xA8 and \xE2\x80\xA9 here",
        "tabs\tand ünïcödé – fine",
        "",
    };
    for (const char* value : hostile) {
        Entry entry;
        entry.setGuid(value);
        entry.setTitle(value);
        entry.setAuthor(value);
        entry.setUpdated(value);
        entry.setContent(value);
        Script script;
        ASSERT_TRUE(script.run(entry.toJavascript())) << value << ": " << script.error() << "\n" << entry.toJavascript();
        // Worked example: "line\r\nbreaks\rand\nfeeds" has no XML special characters, so after the
        // line feeds are erased the expected text is "line\rbreaks\randfeeds". The carriage
        // returns stay.
        std::string expected = stringByEncodingXMLEntities(std::string(value));
        std::erase(expected, '\n');
        for (const char* field : { "guid", "title", "author", "updated" })
            EXPECT_EQ(script.global("tessaly_entry", field), expected) << field << " of " << value;
        // Empty content falls back to the (equally empty) summary and then the title.
        EXPECT_EQ(script.global("tessaly_entry", "content"), expected) << value;
        // No value may close the string literal and run a statement of its own, so the global that
        // some of the values try to assign must stay unset.
        EXPECT_FALSE(script.global("pwned")) << value;
    }
    // A default entry leaves the author absent, and it reads back in the engine as the text
    // "(null)".
    Script absent;
    ASSERT_TRUE(absent.run(Entry().toJavascript()));
    EXPECT_EQ(absent.global("tessaly_entry", "author"), "(null)");
}

// Fields vary with the index modulo 2, 3, 4, 5 and 7, so a run of 100 entries covers many
// combinations. All even entries share the one thumbnail image made before the loop.
std::shared_ptr<Feed> sampleFeed(int entries)
{
    auto feed = Feed::create();
    feed->setHost("http://example.org");
    feed->addLink(Link::create("http://example.org/", "alternate", "text/html", "Home"));
    feed->addLink(Link::create("http://example.org/feed", "self"));
    auto thumbnail = Image::imageWithColour(8, 6, 0x3366ccff);
    for (int i = 0; i < entries; ++i) {
        auto entry = Entry::create();
        entry->setTitle(stringWithFormat("Story %d", i));
        entry->setGuid(stringWithFormat("urn:story:%d", i));
        // Odd entries get content and even ones leave it absent, so both the present and the
        // absent case are archived.
        entry->setContent(i % 2 ? std::optional<std::string>("<p>body</p>") : std::nullopt);
        entry->setSummary("");
        entry->setAuthor("Ann O'Neil");
        entry->setUpdated("Fri, 11 Dec 2026 3:04:05 PM");
        entry->setThumbnail("http://example.org/t.png");
        entry->setMediaContentURL("http://example.org/full.jpg");
        entry->setMediaSummary("caption");
        entry->setFormattedDescription("one line");
        entry->setType(i % 3 ? std::nullopt : std::optional<std::string>("twitterSearch"));
        entry->setLinks(LinkList { Link::create(stringWithFormat("http://example.org/%d", i), "alternate"),
                                   Link::create("http://example.org/a.mp3", "enclosure", "audio/mpeg") });
        entry->setUseHost(i % 2 == 0);
        entry->setIsSaved(i % 5 == 0);
        entry->setMediaContentIsDownloaded(i % 7 == 0);
        // Only multiples of four get a point, with latitude 45.5 plus the index; entry 0 therefore
        // carries 45.5, which the round-trip test checks.
        if (i % 4 == 0) {
            auto point = std::make_shared<GeoPoint>();
            point->setLat(45.5f + static_cast<float>(i));
            point->setLng(-122.25f);
            entry->setGeoPoint(point);
        }
        if (i % 2 == 0)
            entry->setThumbnailImage(thumbnail);
        feed->addEntry(entry);
    }
    return feed;
}

TEST(Feed, ArchiveRoundTripKeepsEverything)
{
    auto feed = sampleFeed(100);
    auto bytes = feed->archivedData();
    auto back = Feed::unarchive(bytes);
    ASSERT_TRUE(back);
    // Comparing the whole encoded value checks every field and the order of entries and links in
    // one step.
    EXPECT_EQ(back->encode(), feed->encode()) << "the same records in the same order";
    ASSERT_EQ(back->entryCount(), 100u);
    auto first = back->entries()[0];
    EXPECT_EQ(first->guid(), "urn:story:0");
    ASSERT_TRUE(first->thumbnailImage());
    EXPECT_EQ(first->thumbnailImage()->width(), 8);
    // The third byte of the colour 0x3366ccff, read from the top, is cc, and the first decoded
    // pixel must hold that same byte.
    EXPECT_EQ(first->thumbnailImage()->rgbaPixels()[2], 0xcc);
    EXPECT_FLOAT_EQ(first->geoPoint()->lat(), 45.5f);
    // Entry 1's second link is the enclosure built in the sample, so its type survives the
    // archive.
    EXPECT_EQ((*back->entries()[1]->links())[1]->type(), "audio/mpeg");
    // Index 5 is a multiple of five, so this entry was saved.
    EXPECT_TRUE(back->entries()[5]->isSaved());
    EXPECT_EQ(back->links()[0]->rel(), "alternate");
    // The store is a plain binary property list.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
}

TEST(Feed, DecodingFollowsTheArchiveRules)
{
    // Starts from a valid record and edits it into older or looser shapes, so that each rule is
    // tested on its own against otherwise good data.
    Value record = sampleFeed(1)->entries()[0]->encode();
    Dictionary older = *record.asDictionary();
    older.set("entry_updated", Value(Date { 100 }));
    older.remove("entry_links");
    older.set("entry_thumbnail_image", Value(Value::Data { 'n', 'o', 't', ' ', 'p', 'n', 'g' }));
    auto entry = Entry::decode(Value(older));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->updated()) << "a date object under entry_updated reads as no date";
    EXPECT_FALSE(entry->links()) << "no entry_links key leaves links absent, not empty";
    EXPECT_FALSE(entry->thumbnailImage()) << "bytes that are not an image give no image";
    // The fields left untouched still decode. Entry 0 is saved (0 mod 5) and has a point (0 mod
    // 4), so the edits did not stop the rest of the record from loading.
    EXPECT_EQ(entry->title(), "Story 0");
    EXPECT_EQ(entry->author(), "Ann O'Neil");
    EXPECT_TRUE(entry->isSaved());
    EXPECT_TRUE(entry->geoPoint());
}

TEST(Feed, DamagedArchivesGiveNothingAndOneLogLine)
{
    auto good = sampleFeed(3)->archivedData();
    // Half of a valid archive, which cuts off the property list's trailer.
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<std::uint8_t> flipped = good;
    // Every seventh byte from offset 8 is changed, which leaves the eight-byte "bplist00" header
    // intact so the damage lands in the body.
    for (size_t i = 8; i < flipped.size(); i += 7)
        flipped[i] ^= 0x5a;
    // Writes well-formed property lists of the wrong shape; value() assumes each write succeeds.
    auto asBytes = [](const Value& value) { return PropertyList::write(value, PropertyList::Format::Binary).value(); };
    Dictionary linkNotARecord = *sampleFeed(1)->encode().asDictionary();
    // The feed's link list holds a plain string where a link record is expected.
    linkNotARecord.set("feed_links", Value(Value::Array { "http://not.a.record/" }));

    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* what;
    };
    Case cases[] = {
        { {}, "empty" },
        { truncated, "truncated" },
        { flipped, "bytes flipped throughout" },
        { asBytes(Value(Value::Array { 1, 2 })), "an array" },
        { asBytes(sampleFeed(1)->entries()[0]->encode()), "an entry where a feed belongs" },
        { asBytes(Value(linkNotARecord)), "a text where a link record belongs" },
        { { 'h', 'e', 'l', 'l', 'o' }, "not a property list" },
    };
    // Each damaged input must give no feed and exactly one log line, however deep the fault lies.
    for (auto& c : cases) {
        LogCapture capture;
        EXPECT_FALSE(Feed::unarchive(c.bytes)) << c.what;
        EXPECT_EQ(capture.lines().size(), 1u) << c.what;
    }
}

// What work on another thread gets instead of the live feed: changing the feed afterwards, on the
// thread that owns it, must not reach the copy.
TEST(Feed, SnapshotSharesNothingThatChanges)
{
    auto feed = sampleFeed(4);
    Value before = feed->encode();
    // The snapshot is taken before any change, so it must still encode exactly as the feed did at
    // that moment.
    auto snapshot = feed->snapshot();

    // The changes reach the entry's fields, its image, a nested link, its point, the feed's own
    // link, its entry list and its host. Each of these would show in the snapshot if it were
    // shared rather than copied.
    auto& entry = feed->entries()[0];
    entry->setTitle("changed");
    entry->setThumbnailImage(Image::imageWithColour(1, 1, 0));
    (*entry->links())[0]->setHref("http://changed.example/");
    entry->geoPoint()->setLat(0);
    feed->links()[0]->setTitle("changed");
    feed->addEntry(Entry::create());
    feed->setHost(std::nullopt);

    EXPECT_EQ(snapshot->encode(), before);
    EXPECT_EQ(snapshot->entries()[1]->thumbnailImage(), feed->entries()[1]->thumbnailImage()) << "images are immutable and shared";
}

} // namespace
} // namespace kw
