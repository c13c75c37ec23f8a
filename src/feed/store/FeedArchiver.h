#pragma once

#include "feed/model/Feed.h"
#include "platform/foundation/Value.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kw {

// Keeps each module's feed on the device between launches, in Documents/feed_archives. Reads on
// the caller's thread. Writes copy the feed on the caller's thread (the main thread, which owns
// it: see Feed.h) and encode and write the copy on a background thread, replacing the file
// atomically, so a reader or a crash never meets a half-written archive. Writes of one archive
// are coalesced: one in flight and at most one waiting, which a newer request replaces, so a burst
// of requests (a thumbnail arriving for every row) costs two writes and the archive always ends
// with the state requested last.
class FeedArchiver {
public:
    // The archived feed, or nothing (and one log line) when there is none or it cannot be read.
    // While a write of it is under way or waiting, a copy of the feed last asked to be written
    // (on the main thread, also one asked for with archiveWhenQuiet).
    static std::shared_ptr<Feed> unarchiveWithTitle(const std::string& title);
    // Copies the feed and returns; the copy is written in the background. Replaces a request for
    // the same archive still waiting to go quiet (archiveWhenQuiet).
    static void archiveWithFeed(const std::shared_ptr<Feed>& feed, const std::string& title);
    // For changes that come in bursts (a thumbnail arriving for every row): the feed is copied and
    // written once no request for the same archive came for quietPeriod, or sooner through
    // archiveWaitingWrites(). Copying and encoding cost as much as the feed holds, so writing per
    // request would cost arrivals times stories; this costs one write per burst. Until then the
    // request holds the feed, so nothing asked for is dropped. Main thread only, like the feed.
    static void archiveWhenQuiet(const std::shared_ptr<Feed>& feed, const std::string& title);
    // Starts now the writes of every request still waiting to go quiet (a tab leaving the screen,
    // the app ending); waitForPendingWrites() then waits for them. Main thread only.
    static void archiveWaitingWrites();
    static constexpr std::chrono::milliseconds quietPeriod { 1000 };
    // Deletes every feed archive (after an upgrade, or when the user asked for a reset).
    static void removeAllArchivedData();

    // Documents/feed_archives/<title with spaces as underscores>. A title that is empty, holds a
    // "/", a control character or a byte that is not UTF-8, starts with "." or is longer than
    // maximumFileNameBytes becomes "<prefix> <MD5 of the title>" instead, so that every title has
    // a file of its own inside the folder.
    static std::filesystem::path pathForTitle(const std::string& title);
    // Leaves room for the temporary name a write uses beside the file (255 bytes at most).
    static constexpr size_t maximumFileNameBytes = 200;
    static std::filesystem::path archiveFolder();

    // The most text and data a feed archive may expand into when read; a write that would make
    // more is not stored (the previous archive stays), so every archive written is read back.
    // The archive stores an equal text once however many fields hold it (100 stories sharing one
    // long description write small), so the file's own size says little: the bound comes from
    // what the feed engine makes instead. The text of a feed's records comes out of one download,
    // which keeps at most FeedParser::defaultMaximumBodySize bytes, and a text lands in at most
    // four fields (a link's address is also the story's guid, media address and thumbnail address;
    // a description is also the caption and the one-line summary). One body's worth again covers
    // the records' field names and their thumbnails, which are fitted to a list row. A body that
    // also spends its whole entity budget on text, or a list that gathered many such bodies over
    // refreshes, can go past that: such a write is the one refused, never a later read.
    static std::uint64_t maximumExpandedBytes();

    // Blocks until every background write started so far has finished (tools and tests).
    static void waitForPendingWrites();
    // Feed and object files written since the process started; requests replaced while waiting
    // are not counted (tests and benchmarks).
    static std::uint64_t writesCompleted();
};

// Single values kept by name in Documents/archived_objects, under the MD5 of the name.
class ObjectArchiver {
public:
    // Logs, returns at once and writes the value in the background; of two values under one name,
    // the one given last stays.
    static void initWithObject(Value object, const std::string& name);
    static std::filesystem::path pathForName(const std::string& name);
};

class ObjectUnarchiver {
public:
    // The value stored under the name; absent when there is none or it cannot be read.
    static Value getObjectWithName(const std::string& name);
};

} // namespace kw
