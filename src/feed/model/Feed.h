#pragma once

#include "feed/model/Entry.h"
#include "feed/model/Link.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kw {

// Who may touch a feed, its entries and their links: one thread at a time, handed over whole.
//
// - A parse builds a feed and everything in it on its own worker thread. Nothing else sees the
//   feed until the parse hands it, finished, to the main thread; the parse keeps no reference.
// - From then on only the main thread reads or changes the feed and everything in it: the merge,
//   an arriving thumbnail, the photo pager's download flag, every screen.
// - Work on another thread never reads the live records. It asks the main thread for a copy of its
//   own (snapshot()) and works on that: an archive write copies the feed when it is requested and
//   encodes and writes the copy in the background.
//
// So the records are plain values without locks, and a screen that changes an entry needs to
// think of nothing but being on the main thread. Images are the exception that needs no rule:
// they are immutable and shared freely between the live records and their copies.
//
// A feed holds its entries in display order, its own links, and its host (the URL prefix that
// completes relative links and is the base of entry pages).
class Feed : public std::enable_shared_from_this<Feed> {
public:
    Feed() = default;
    static std::shared_ptr<Feed> create() { return std::make_shared<Feed>(); }

    const EntryList& entries() const { return m_entries; }
    void setEntries(EntryList entries) { m_entries = std::move(entries); }
    const LinkList& links() const { return m_links; }
    void setLinks(LinkList links) { m_links = std::move(links); }
    const std::optional<std::string>& host() const { return m_host; }
    void setHost(std::optional<std::string> host) { m_host = std::move(host); }

    void addEntry(std::shared_ptr<Entry> entry) { m_entries.push_back(std::move(entry)); }
    void addLink(std::shared_ptr<Link> link) { m_links.push_back(std::move(link)); }
    size_t entryCount() const { return m_entries.size(); }

    // Folds a freshly parsed feed into this one (the feed on screen) and returns this one: fresh
    // entries in feed order, then the old ones the fresh feed no longer has, capped at
    // `storyLimit` (the configuration's max_stories; compared as unsigned, so a negative limit
    // keeps everything). Known entries keep their downloaded image (when the thumbnail address is
    // the same), download flag, type and saved mark. Saved entries are never dropped: not by the
    // limit, not when the feed's address changed. Main thread only, like every change to a feed.
    std::shared_ptr<Feed> mergeFeed(const std::shared_ptr<Feed>& fresh, std::int64_t storyLimit);

    // A copy that shares nothing changeable with this feed: new entries, links and geo points
    // with the same values, the same (immutable) images. Taken on the main thread for work that
    // continues on another.
    std::shared_ptr<const Feed> snapshot() const;

    Value encode() const;
    // Nothing when the record, or any record inside it, is not of the expected kind.
    static std::shared_ptr<Feed> decode(const Value& record);

    // The record store: a binary property list holding the feed record.
    std::vector<std::uint8_t> archivedData() const;
    // Nothing (and one log line) for bytes that are truncated, damaged or not a feed archive, or
    // that would expand past `maximumExpandedBytes` (see PropertyList::read; the feed store names
    // the most it writes).
    static std::shared_ptr<Feed> unarchive(std::span<const std::uint8_t> bytes, std::uint64_t maximumExpandedBytes = 0);

private:
    EntryList m_entries;
    LinkList m_links;
    std::optional<std::string> m_host;
};

} // namespace kw
