#include "feed/store/FeedArchiver.h"

#include "feed/fetch/FeedParser.h"
#include "feed/parse/AbstractParser.h"
#include "feed/parse/FeedDecoding.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/QuotedText.h"
#include "platform/foundation/UTF8.h"
#include "support/MainLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kw {
namespace {

std::shared_ptr<Entry> story(const std::string& guid, std::optional<std::string> thumbnail = std::nullopt)
{
    auto entry = Entry::create();
    entry->setGuid(guid);
    entry->setTitle("Story " + guid);
    entry->setThumbnail(std::move(thumbnail));
    return entry;
}

std::shared_ptr<Feed> feedOf(std::vector<std::shared_ptr<Entry>> entries, std::optional<std::string> firstLink = "http://feed.example/rss")
{
    auto feed = Feed::create();
    feed->setEntries(std::move(entries));
    if (firstLink)
        feed->setLinks({ Link::create(*firstLink) });
    feed->setHost("http://feed.example");
    return feed;
}

std::vector<std::string> guids(const Feed& feed)
{
    std::vector<std::string> result;
    for (auto& entry : feed.entries())
        result.push_back(entry->guid().value_or("-"));
    return result;
}

TEST(MergeFeed, FreshEntriesFirstThenTheOldOnesTheFeedDropped)
{
    auto image = Image::imageWithColour(2, 2, 0xff0000ff);
    auto a = story("a");
    auto b = story("b", "http://i.example/b.png");
    b->setThumbnailImage(image);
    b->setMediaContentIsDownloaded(true);
    b->setType("twitterSearch");
    b->setIsSaved(true);
    auto c = story("c");
    c->setIsSaved(true);
    auto bFresh = story("b", "http://i.example/b.png");
    auto old = feedOf({ a, b, c });
    auto result = old->mergeFeed(feedOf({ story("d"), bFresh }), 100);
    EXPECT_EQ(result, old);
    EXPECT_EQ(guids(*old), (std::vector<std::string> { "d", "b", "a", "c" }));
    EXPECT_EQ(old->entries()[1], bFresh) << "the fresh copy stays, carrying over from the old one";
    EXPECT_EQ(bFresh->thumbnailImage(), image);
    EXPECT_TRUE(bFresh->mediaContentIsDownloaded());
    EXPECT_EQ(bFresh->type(), "twitterSearch");
    EXPECT_TRUE(bFresh->isSaved()) << "a saved story stays saved when the feed brings it again";
    EXPECT_TRUE(old->entries()[3]->isSaved());

    // A different thumbnail address means the old image is not the fresh entry's.
    auto moved = story("b", "http://i.example/b2.png");
    moved->setThumbnailImage(image);
    feedOf({ b })->mergeFeed(feedOf({ moved }), 100);
    EXPECT_FALSE(moved->thumbnailImage());
}

TEST(MergeFeed, LimitsFeedChangesAndDuplicates)
{
    auto limited = feedOf({ story("a"), story("b"), story("c") });
    limited->mergeFeed(feedOf({ story("d"), story("b") }), 3);
    EXPECT_EQ(guids(*limited), (std::vector<std::string> { "d", "b", "a" }));

    auto moved = feedOf({ story("a"), story("b") });
    moved->mergeFeed(feedOf({ story("x") }, "http://elsewhere.example/rss"), 100);
    EXPECT_EQ(guids(*moved), (std::vector<std::string> { "x" })) << "another feed replaces the list";

    auto linkless = feedOf({ story("a") });
    linkless->mergeFeed(feedOf({ story("x") }, std::nullopt), 100);
    EXPECT_EQ(guids(*linkless), (std::vector<std::string> { "x", "a" }));
    EXPECT_TRUE(linkless->links().empty());

    auto empty = feedOf({ story("a"), story("b") });
    auto nothing = Feed::create();
    empty->mergeFeed(nothing, 100);
    EXPECT_EQ(guids(*empty), (std::vector<std::string> { "a", "b" }));
    EXPECT_FALSE(empty->host()) << "the fresh feed's absent host is taken over";

    auto first = story("b", "t");
    auto second = story("b", "t");
    auto image = Image::imageWithColour(1, 1, 0);
    auto oldB = story("b", "t");
    oldB->setThumbnailImage(image);
    feedOf({ oldB })->mergeFeed(feedOf({ first, second }), 100);
    EXPECT_EQ(first->thumbnailImage(), image) << "only the first fresh duplicate takes over";
    EXPECT_FALSE(second->thumbnailImage());

    auto twinOne = story("t");
    auto twinTwo = story("t");
    auto twins = feedOf({ twinOne, twinTwo });
    twins->mergeFeed(feedOf({ story("n") }), 100);
    EXPECT_EQ(guids(*twins), (std::vector<std::string> { "n", "t" }));
    EXPECT_EQ(twins->entries()[1], twinOne);
}

// A story the user saved is theirs: no merge loses it or its mark, whatever else it drops.
TEST(MergeFeed, SavedStoriesAreKept)
{
    auto saved = [](std::string guid) {
        auto entry = story(std::move(guid));
        entry->setIsSaved(true);
        return entry;
    };
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<Entry>> old;
        std::vector<std::shared_ptr<Entry>> fresh;
        std::optional<std::string> freshLink;
        std::int64_t limit;
        std::vector<std::string> merged;
        std::vector<std::string> savedAfter;
    };
    const std::optional<std::string> sameFeed = "http://feed.example/rss";
    Case cases[] = {
        { "fresh copy of a saved story", { story("a"), saved("b") }, { story("b"), story("c") }, sameFeed, 100, { "b", "c", "a" }, { "b" } },
        { "the limit pushes out the unsaved ones instead", { saved("a"), story("b"), saved("c") }, { story("d"), story("e") }, sameFeed, 3,
          { "d", "a", "c" }, { "a", "c" } },
        { "more saved than the limit", { saved("a"), saved("b") }, { story("d") }, sameFeed, 1, { "a", "b" }, { "a", "b" } },
        { "another feed keeps only the saved ones", { story("a"), saved("b") }, { story("x") }, "http://elsewhere.example/rss", 100,
          { "x", "b" }, { "b" } },
        { "two old copies, the second saved", { story("t"), saved("t") }, { story("n") }, sameFeed, 100, { "n", "t" }, { "t" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto feed = feedOf(c.old);
        feed->mergeFeed(feedOf(c.fresh, c.freshLink), c.limit);
        EXPECT_EQ(guids(*feed), c.merged);
        std::vector<std::string> savedAfter;
        for (auto& entry : feed->entries()) {
            if (entry->isSaved())
                savedAfter.push_back(*entry->guid());
        }
        EXPECT_EQ(savedAfter, c.savedAfter);
    }
}

TEST(MergeFeed, StoryLimit)
{
    // The caller reads the limit from the configuration; the merge compares it as unsigned, so a
    // negative one keeps every entry.
    struct Case {
        std::int64_t limit;
        size_t kept;
    };
    Case cases[] = { { 25, 25 }, { 130, 130 }, { 131, 130 }, { -1, 130 } };
    for (auto& c : cases) {
        std::vector<std::shared_ptr<Entry>> fresh;
        for (int i = 0; i < 130; ++i)
            fresh.push_back(story(std::to_string(i)));
        auto feed = Feed::create();
        feed->mergeFeed(feedOf(fresh), c.limit);
        EXPECT_EQ(feed->entryCount(), c.kept) << c.limit;
    }
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { Paths::setDataFolder(m_data.path()); }
    test::TempFolder m_data;
};

TEST_F(ArchiveTest, FeedsSurviveUnderTheirName)
{
    FeedArchiver::archiveWithFeed(feedOf({ story("a"), story("b") }), "Top Stories");
    FeedArchiver::waitForPendingWrites();
    EXPECT_TRUE(std::filesystem::exists(m_data.path() / "Documents" / "feed_archives" / "Top_Stories"));
    auto back = FeedArchiver::unarchiveWithTitle("Top Stories");
    ASSERT_TRUE(back);
    EXPECT_EQ(guids(*back), (std::vector<std::string> { "a", "b" }));

    FeedArchiver::removeAllArchivedData();
    LogCapture capture;
    EXPECT_FALSE(FeedArchiver::unarchiveWithTitle("Top Stories"));
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(FeedArchiver::pathForTitle("../../x").parent_path(), FeedArchiver::archiveFolder()) << "a name never leads out of the folder";
}

// The saved mark goes into the archive, comes back out of it, and lives through the merge of the
// next fetch into the feed read back, as a feed tab does at every start.
TEST_F(ArchiveTest, SavedMarkSurvivesTheArchiveAndTheNextFetch)
{
    auto kept = story("b");
    kept->setIsSaved(true);
    FeedArchiver::archiveWithFeed(feedOf({ story("a"), kept }), "Top Stories");
    FeedArchiver::waitForPendingWrites();
    auto back = FeedArchiver::unarchiveWithTitle("Top Stories");
    ASSERT_TRUE(back);
    ASSERT_EQ(guids(*back), (std::vector<std::string> { "a", "b" }));
    EXPECT_FALSE(back->entries()[0]->isSaved());
    EXPECT_TRUE(back->entries()[1]->isSaved());

    back->mergeFeed(feedOf({ story("b"), story("c") }), 100);
    FeedArchiver::archiveWithFeed(back, "Top Stories");
    FeedArchiver::waitForPendingWrites();
    auto again = FeedArchiver::unarchiveWithTitle("Top Stories");
    ASSERT_TRUE(again);
    ASSERT_EQ(guids(*again), (std::vector<std::string> { "b", "c", "a" }));
    EXPECT_TRUE(again->entries()[0]->isSaved());
    EXPECT_FALSE(again->entries()[1]->isSaved());
}

TEST_F(ArchiveTest, DamagedArchiveGivesNothingAndTheNextWriteReplacesIt)
{
    std::filesystem::create_directories(FeedArchiver::archiveFolder());
    std::ofstream(FeedArchiver::pathForTitle("News")) << "bplist00 but not really";
    LogCapture capture;
    EXPECT_FALSE(FeedArchiver::unarchiveWithTitle("News"));
    EXPECT_EQ(capture.lines().size(), 1u);
    FeedArchiver::archiveWithFeed(feedOf({ story("fresh") }), "News");
    FeedArchiver::waitForPendingWrites();
    EXPECT_EQ(guids(*FeedArchiver::unarchiveWithTitle("News")), std::vector<std::string> { "fresh" });
}

// An RSS body of `count` stories that all have the same description, as the feed engine parses it.
std::shared_ptr<Feed> storiesSharingOneDescription(size_t count, size_t descriptionBytes)
{
    std::string description(descriptionBytes, 'd');
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><link>http://feed.example/</link>";
    for (size_t i = 0; i < count; ++i)
        body += "<item><guid>" + std::to_string(i) + "</guid><title>Story " + std::to_string(i) + "</title><description>"
            + description + "</description></item>";
    body += "</channel></rss>";
    return parseFeedBody(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

// What a tab stored, the next start reads back. The archive stores a text that many stories share
// once, so it is far smaller than what it expands into, and the reader must not take that for a
// crafted file: the tab would lose its stored list. At the feed engine's own limits: as many stories
// as a parse reads, and a body as large as the feed download keeps.
TEST_F(ArchiveTest, WhatTheEngineMakesIsReadBack)
{
    constexpr size_t stories = AbstractParser::maxEntriesDefault;
    const size_t largestDescription = (FeedParser::defaultMaximumBodySize - 16 * 1024) / stories;
    struct Case {
        const char* what;
        size_t descriptionBytes;
    };
    const Case cases[] = {
        { "100 stories sharing one 120 KB description", 120 * 1024 },
        { "the largest body the download keeps", largestDescription },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto feed = storiesSharingOneDescription(stories, c.descriptionBytes);
        ASSERT_EQ(feed->entryCount(), stories);
        ASSERT_EQ(feed->entries().back()->summary().value_or("").size(), c.descriptionBytes);
        FeedArchiver::archiveWithFeed(feed, "News");
        FeedArchiver::waitForPendingWrites();
        auto fileBytes = std::filesystem::file_size(FeedArchiver::pathForTitle("News"));
        EXPECT_LT(fileBytes, c.descriptionBytes * stories / 10) << "the shared text is stored once";
        feed.reset();

        LogCapture capture;
        auto back = FeedArchiver::unarchiveWithTitle("News");
        ASSERT_TRUE(back) << (capture.lines().empty() ? std::string() : capture.lines().front());
        ASSERT_EQ(back->entryCount(), stories);
        for (auto& entry : back->entries()) {
            EXPECT_EQ(entry->summary().value_or("").size(), c.descriptionBytes);
            EXPECT_EQ(entry->formattedDescription().value_or("").size(), c.descriptionBytes);
        }
        EXPECT_EQ(back->entries()[42]->guid(), "42");
        FeedArchiver::removeAllArchivedData();
    }
}

// What the reader would refuse is not written over what it reads: a feed that expands past the
// bound (here its stories share one text too long for it) leaves the stored archive as it was.
TEST_F(ArchiveTest, AFeedPastTheReadersBoundLeavesTheStoredOne)
{
    FeedArchiver::archiveWithFeed(feedOf({ story("stored") }), "News");
    FeedArchiver::waitForPendingWrites();

    // Three fields of each of 100 stories hold the text.
    std::string text(FeedArchiver::maximumExpandedBytes() / 300 + 1, 't');
    std::vector<std::shared_ptr<Entry>> entries;
    for (int i = 0; i < 100; ++i) {
        auto entry = story(std::to_string(i));
        entry->setSummary(text);
        entry->setContent(text);
        entry->setFormattedDescription(text);
        entries.push_back(entry);
    }
    text.clear();
    text.shrink_to_fit();
    LogCapture capture;
    FeedArchiver::archiveWithFeed(feedOf(std::move(entries)), "News");
    FeedArchiver::waitForPendingWrites();
    EXPECT_TRUE(capture.containsMessage("Write Object Failed."));
    auto back = FeedArchiver::unarchiveWithTitle("News");
    ASSERT_TRUE(back);
    EXPECT_EQ(guids(*back), std::vector<std::string> { "stored" });
}

// Writes run on threads of their own, and a big feed takes far longer to encode and write than a
// small one: left to finish in any order, the big feed asked for first would land last.
TEST_F(ArchiveTest, TheWriteRequestedLastStays)
{
    std::vector<std::shared_ptr<Entry>> many;
    for (int i = 0; i < 3000; ++i) {
        auto entry = story("big" + std::to_string(i));
        entry->setContent(std::string(500, 'c'));
        many.push_back(entry);
    }
    auto big = feedOf(many);
    for (int round = 0; round < 3; ++round) {
        std::string last = "small" + std::to_string(round);
        FeedArchiver::archiveWithFeed(big, "Order");
        FeedArchiver::archiveWithFeed(feedOf({ story(last) }), "Order");
        FeedArchiver::waitForPendingWrites();
        auto back = FeedArchiver::unarchiveWithTitle("Order");
        ASSERT_TRUE(back);
        EXPECT_EQ(guids(*back), std::vector<std::string> { last }) << "round " << round;
    }

    Value::Data large(4'000'000, 1);
    ObjectArchiver::initWithObject(Value(large), "photo");
    ObjectArchiver::initWithObject(Value(Value::Data { 2 }), "photo");
    FeedArchiver::waitForPendingWrites();
    EXPECT_EQ(*ObjectUnarchiver::getObjectWithName("photo").asData(), Value::Data { 2 });
}

TEST_F(ArchiveTest, NamedObjects)
{
    LogCapture capture;
    Value::Data bytes { 1, 2, 3, 0, 255 };
    ObjectArchiver::initWithObject(Value(bytes), "http://i.example/full.jpg");
    FeedArchiver::waitForPendingWrites();
    auto path = ObjectArchiver::pathForName("http://i.example/full.jpg");
    EXPECT_EQ(path.parent_path().filename(), "archived_objects");
    EXPECT_EQ(path.filename().string().size(), 32u);
    EXPECT_TRUE(capture.containsMessage("http://i.example/full.jpg archiving object to path: " + path.string()));
    EXPECT_EQ(*ObjectUnarchiver::getObjectWithName("http://i.example/full.jpg").asData(), bytes);
    EXPECT_TRUE(ObjectUnarchiver::getObjectWithName("never stored").isAbsent());
}

TEST_F(ArchiveTest, WriterKilledMidWriteLeavesTheOldOrTheNewFeed)
{
    auto big = [](const std::string& marker) {
        std::vector<std::shared_ptr<Entry>> entries;
        for (int i = 0; i < 2000; ++i) {
            auto entry = story(marker + std::to_string(i));
            entry->setContent(std::string(500, 'c'));
            entries.push_back(entry);
        }
        return feedOf(entries);
    };
    FeedArchiver::archiveWithFeed(big("old"), "Big");
    FeedArchiver::waitForPendingWrites();
    for (int round = 0; round < 4; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto feed = big("new");
            for (;;) {
                FeedArchiver::archiveWithFeed(feed, "Big");
                FeedArchiver::waitForPendingWrites();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + 40 * round));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        auto feed = FeedArchiver::unarchiveWithTitle("Big");
        ASSERT_TRUE(feed) << "round " << round;
        ASSERT_EQ(feed->entryCount(), 2000u);
        auto first = feed->entries()[0]->guid().value_or("");
        EXPECT_TRUE(first == "old0" || first == "new0") << first;
    }
}

// A module's name is its archive's file name, and names come from a stranger's bundle: each must
// get a file of its own (no two sharing one), within the length a file name may have with room
// for the temporary a write uses beside it.
TEST_F(ArchiveTest, ArchiveNamesEachGetAFileOfTheirOwn)
{
    std::string utf8Long;
    for (int i = 0; i < 125; ++i)
        utf8Long += "\u00e9";
    std::string names[] = {
        "News", "Top Stories", "", " ", "  ", "/", "a/b", "a_b", ".", "..", ".News", ".News.a1B2c3",
        std::string(200, 'n'), std::string(201, 'n'), std::string(248, 'n'), std::string(255, 'n'), std::string(300, 'n'),
        std::string(300, 'n') + "x", utf8Long, std::string("nul\0name", 8), "../../x",
        "News\nSport", "\x1b]0;title\x07\x1b[2J", "tab\tbed", "bad\xff\xfe", "\u202Eevil.exe", "\xc2\x9b" "C1",
    };
    std::map<std::filesystem::path, std::string> files;
    size_t index = 0;
    for (auto& name : names) {
        auto path = FeedArchiver::pathForTitle(name);
        EXPECT_EQ(path.parent_path(), FeedArchiver::archiveFolder()) << name;
        EXPECT_LE(path.filename().string().size(), FeedArchiver::maximumFileNameBytes) << name;
        std::string fileName = path.filename().string();
        EXPECT_TRUE(isValidUTF8(fileName)) << name;
        for (std::string_view rest = fileName; !rest.empty();) {
            char32_t character = 0;
            std::size_t length = decodeUTF8Character(rest, character);
            ASSERT_GT(length, 0u);
            EXPECT_FALSE(isActingCharacter(character)) << "\"" << name << "\" gives a file name with U+" << std::hex << unsigned(character);
            rest.remove_prefix(length);
        }
        auto [other, distinct] = files.emplace(path, name);
        EXPECT_TRUE(distinct) << "\"" << name << "\" and \"" << other->second << "\" share " << path;
        FeedArchiver::archiveWithFeed(feedOf({ story(std::to_string(index++)) }), name);
    }
    FeedArchiver::waitForPendingWrites();
    index = 0;
    for (auto& name : names) {
        auto back = FeedArchiver::unarchiveWithTitle(name);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(guids(*back), std::vector<std::string> { std::to_string(index++) }) << name;
    }
    size_t stored = 0;
    for ([[maybe_unused]] auto& file : std::filesystem::directory_iterator(FeedArchiver::archiveFolder()))
        ++stored;
    EXPECT_EQ(stored, std::size(names)) << "one file per name and no temporaries left";

    // Names that always were their own file name still are: archives stored before are found.
    EXPECT_EQ(FeedArchiver::pathForTitle("Top Stories").filename(), "Top_Stories");
    EXPECT_EQ(FeedArchiver::pathForTitle(std::string(200, 'n')).filename(), std::string(200, 'n'));
    EXPECT_EQ(FeedArchiver::pathForTitle("caf\u00e9 \u2615").filename(), "caf\u00e9_\u2615");
}

// A write killed before its rename leaves its temporary, as big as the archive; the next write
// of that archive clears the ones nobody is writing any more.
TEST_F(ArchiveTest, AWriteClearsTemporariesOfKilledWrites)
{
    std::filesystem::create_directories(FeedArchiver::archiveFolder());
    auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* orphan : { ".News.k1ll3d", ".News.AbCdEf", ".Sport.k1ll3d" }) {
        std::ofstream(FeedArchiver::archiveFolder() / orphan) << std::string(100000, 'x');
        std::filesystem::last_write_time(FeedArchiver::archiveFolder() / orphan, longAgo);
    }
    FeedArchiver::archiveWithFeed(feedOf({ story("a") }), "News");
    FeedArchiver::waitForPendingWrites();
    std::set<std::string> left;
    for (auto& file : std::filesystem::directory_iterator(FeedArchiver::archiveFolder()))
        left.insert(file.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string> { "News", ".Sport.k1ll3d" })) << "another archive's orphans wait for its own write";
}

// Run under ThreadSanitizer too: the main thread merges and changes entries the way the screens
// do (a thumbnail arrives, a photo is stored) while earlier writes are still encoding. Writes work
// on copies, so nothing here needs a lock.
using ArchiveThreads = ArchiveTest;

TEST_F(ArchiveThreads, WritesOverlapMergesAndChanges)
{
    auto image = Image::imageWithColour(4, 4, 0x336699ff);
    // gdk-pixbuf sets up its PNG writer on first use behind GLib's own lock, which ThreadSanitizer
    // cannot see; the app has long used images before it first archives.
    ASSERT_TRUE(image->pngRepresentation());
    auto feed = feedOf({ story("a") });
    FeedArchiver::archiveWithFeed(feed, "Busy");
    Value lastRequested;
    for (int i = 0; i < 40; ++i) {
        auto fresh = story("n" + std::to_string(i), "http://i.example/" + std::to_string(i) + ".png");
        fresh->setLinks(LinkList { Link::create("http://feed.example/" + std::to_string(i), "alternate") });
        feed->mergeFeed(feedOf({ fresh }), 100);
        FeedArchiver::archiveWithFeed(feed, "Busy");
        lastRequested = feed->encode();
        for (auto& entry : feed->entries()) {
            entry->setThumbnailImage(image);
            entry->setMediaContentIsDownloaded(i % 2 == 0);
            entry->setFormattedDescription("seen in round " + std::to_string(i));
            if (entry->links() && !entry->links()->empty())
                (*entry->links())[0]->setTitle("round " + std::to_string(i));
        }
        feed->links()[0]->setTitle("round " + std::to_string(i));
        // A reader only ever meets a whole archive, never a file being written.
        if (std::filesystem::exists(FeedArchiver::pathForTitle("Busy"))) {
            EXPECT_TRUE(FeedArchiver::unarchiveWithTitle("Busy")) << "round " << i;
        }
    }
    FeedArchiver::waitForPendingWrites();
    auto back = FeedArchiver::unarchiveWithTitle("Busy");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entryCount(), 41u);
    EXPECT_EQ(back->encode(), lastRequested) << "the file holds the feed as it was when the last write was asked for";
    std::vector<std::string> leftovers;
    for (auto& file : std::filesystem::directory_iterator(FeedArchiver::archiveFolder()))
        leftovers.push_back(file.path().filename().string());
    EXPECT_EQ(leftovers, std::vector<std::string> { "Busy" }) << "no temporary files stay behind";
}

// Every arriving thumbnail asks for the whole feed to be archived again. A burst of requests must
// not cost a write (and a thread) each: one write is in flight, one waits and is replaced by each
// newer request, and the file still ends with the state asked for last.
TEST_F(ArchiveThreads, ABurstOfRequestsCostsAFewWritesAndTheNewestStays)
{
    std::vector<std::shared_ptr<Entry>> entries;
    for (int i = 0; i < 1500; ++i) {
        auto entry = story("s" + std::to_string(i), "http://i.example/" + std::to_string(i) + ".png");
        entry->setContent(std::string(400, 'c'));
        entries.push_back(entry);
    }
    auto feed = feedOf(entries);
    auto image = Image::imageWithColour(75, 50, 0x336699ff);
    ASSERT_TRUE(image->pngRepresentation());
    FeedArchiver::waitForPendingWrites();
    auto before = FeedArchiver::writesCompleted();
    for (int i = 0; i < 100; ++i) {
        feed->entries()[static_cast<size_t>(i)]->setThumbnailImage(image);
        feed->entries()[static_cast<size_t>(i)]->setFormattedDescription("thumbnail " + std::to_string(i));
        FeedArchiver::archiveWithFeed(feed, "Burst");
    }
    auto lastRequested = feed->encode();
    FeedArchiver::waitForPendingWrites();
    auto writes = FeedArchiver::writesCompleted() - before;
    EXPECT_GE(writes, 1u);
    // How many depends on how the requests and the writes interleave on a loaded machine (eleven
    // were seen under AddressSanitizer beside other tests); one write per request is the fault.
    EXPECT_LE(writes, 25u) << "a hundred requests in a burst are written a few times, not a hundred";
    auto back = FeedArchiver::unarchiveWithTitle("Burst");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->encode(), lastRequested) << "the newest state is the one stored";

    // Requests for different archives do not replace one another.
    before = FeedArchiver::writesCompleted();
    FeedArchiver::archiveWithFeed(feedOf({ story("one") }), "First");
    FeedArchiver::archiveWithFeed(feedOf({ story("two") }), "Second");
    ObjectArchiver::initWithObject(Value(Value::Data { 7 }), "First");
    FeedArchiver::waitForPendingWrites();
    EXPECT_EQ(FeedArchiver::writesCompleted() - before, 3u);
    EXPECT_EQ(guids(*FeedArchiver::unarchiveWithTitle("First")), std::vector<std::string> { "one" });
    EXPECT_EQ(guids(*FeedArchiver::unarchiveWithTitle("Second")), std::vector<std::string> { "two" });
    EXPECT_EQ(*ObjectUnarchiver::getObjectWithName("First").asData(), Value::Data { 7 });
}

// A tab coming back on screen reloads its archive: while the write of its last merge is still
// under way, it gets what it asked to be written, not the older file.
TEST_F(ArchiveThreads, AReadWhileAWriteIsUnderWayGetsTheNewestState)
{
    FeedArchiver::archiveWithFeed(feedOf({ story("old") }), "Pending");
    FeedArchiver::waitForPendingWrites();
    std::vector<std::shared_ptr<Entry>> many;
    for (int i = 0; i < 2000; ++i) {
        auto entry = story("new" + std::to_string(i));
        entry->setContent(std::string(500, 'c'));
        many.push_back(entry);
    }
    auto feed = feedOf(many);
    FeedArchiver::archiveWithFeed(feed, "Pending");
    auto back = FeedArchiver::unarchiveWithTitle("Pending");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entryCount(), 2000u);
    // The copy handed out is the reader's own: changing it changes neither the feed nor the write.
    back->entries()[0]->setTitle("changed by the reader");
    EXPECT_EQ(feed->entries()[0]->title(), "Story new0");
    FeedArchiver::waitForPendingWrites();
    EXPECT_EQ(FeedArchiver::unarchiveWithTitle("Pending")->encode(), feed->encode());
}

// A request made after the waiting write was taken by the writer (while it is in flight) waits
// again and is written too: the wait for pending writes covers it, and a request after the wait
// starts afresh.
TEST_F(ArchiveThreads, RequestsKeepComingWhileWritesRun)
{
    auto feed = feedOf({ story("a") });
    for (int round = 0; round < 50; ++round) {
        feed->mergeFeed(feedOf({ story("r" + std::to_string(round)) }), 1000);
        FeedArchiver::archiveWithFeed(feed, "Steady");
        if (round % 7 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (round % 17 == 0) {
            FeedArchiver::waitForPendingWrites();
            EXPECT_EQ(FeedArchiver::unarchiveWithTitle("Steady")->entryCount(), feed->entryCount()) << "round " << round;
        }
    }
    FeedArchiver::waitForPendingWrites();
    auto back = FeedArchiver::unarchiveWithTitle("Steady");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->encode(), feed->encode());
}

// Thumbnails arrive one per row while a list scrolls. Each used to copy and write the whole feed,
// so a scroll cost arrivals times stories. Requests that wait to go quiet cost one write per burst,
// and nothing asked for is lost: a read meanwhile, leaving the tab, the app ending and an
// immediate write each take the waiting state.
TEST_F(ArchiveThreads, ABurstWaitingToGoQuietIsWrittenOnceAndNeverLost)
{
    test::MainLoop main;
    auto image = Image::imageWithColour(75, 50, 0x336699ff);
    auto feed = feedOf({ story("a"), story("b"), story("c") });
    FeedArchiver::archiveWithFeed(feed, "Quiet");
    FeedArchiver::waitForPendingWrites();
    auto storedThumbnails = [] {
        // The file itself, not a waiting copy: read it as the next launch would.
        auto bytes = readFileBytes(FeedArchiver::pathForTitle("Quiet"));
        auto stored = Feed::unarchive(bytes.value(), FeedArchiver::maximumExpandedBytes());
        int count = 0;
        for (auto& entry : stored->entries())
            count += entry->thumbnailImage() != nullptr;
        return count;
    };
    auto arrive = [&](size_t row) {
        feed->entries()[row]->setThumbnailImage(image);
        FeedArchiver::archiveWhenQuiet(feed, "Quiet");
    };

    struct Case {
        const char* what;
        std::function<void()> thenWhat;
    };
    Case cases[] = {
        { "the burst goes quiet", [&] { main.loop().advance(FeedArchiver::quietPeriod); } },
        { "the tab leaves the screen or the app ends", [] { FeedArchiver::archiveWaitingWrites(); } },
        { "the feed is read back", [] { EXPECT_TRUE(FeedArchiver::unarchiveWithTitle("Quiet")->entries()[2]->thumbnailImage()); } },
        { "a merge writes at once", [&] { FeedArchiver::archiveWithFeed(feed, "Quiet"); } },
    };
    for (auto& c : cases) {
        for (auto& entry : feed->entries())
            entry->setThumbnailImage(nullptr);
        FeedArchiver::archiveWithFeed(feed, "Quiet");
        FeedArchiver::waitForPendingWrites();
        auto before = FeedArchiver::writesCompleted();
        for (size_t row = 0; row < 3; ++row) {
            arrive(row);
            main.loop().advance(FeedArchiver::quietPeriod / 2);
        }
        FeedArchiver::waitForPendingWrites();
        EXPECT_EQ(FeedArchiver::writesCompleted(), before) << c.what << ": nothing is written while thumbnails keep coming";
        EXPECT_EQ(storedThumbnails(), 0) << c.what;
        c.thenWhat();
        FeedArchiver::waitForPendingWrites();
        EXPECT_EQ(FeedArchiver::writesCompleted() - before, 1u) << c.what << ": one write for the burst";
        EXPECT_EQ(storedThumbnails(), 3) << c.what << ": every thumbnail is stored";
        // Nothing still waits: the quiet period passing later writes nothing more.
        main.loop().advance(FeedArchiver::quietPeriod * 2);
        FeedArchiver::waitForPendingWrites();
        EXPECT_EQ(FeedArchiver::writesCompleted() - before, 1u) << c.what << ": the waiting request was taken, not kept";
    }
}

} // namespace
} // namespace kw
