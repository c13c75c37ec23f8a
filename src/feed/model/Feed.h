#pragma once

#include "feed/model/Entry.h"
#include "feed/model/Link.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kw {

// One downloaded or archived feed: its entries in display order, its own links, and its host
// (the URL prefix that completes relative links and is the base of entry pages).
//
// Field accessors take the feed's field lock, so another thread reading a field sees the old or
// the new value. The merge and the background archive write also hold recordLock() for their
// whole run, so neither sees the other half done.
class Feed : public std::enable_shared_from_this<Feed> {
public:
    Feed() = default;
    static std::shared_ptr<Feed> create() { return std::make_shared<Feed>(); }

    EntryList entries() const;
    void setEntries(EntryList entries);
    LinkList links() const;
    void setLinks(LinkList links);
    std::optional<std::string> host() const;
    void setHost(std::optional<std::string> host);

    void addEntry(std::shared_ptr<Entry> entry);
    void addLink(std::shared_ptr<Link> link);
    size_t entryCount() const;

    // Folds a freshly parsed feed into this one (the feed on screen) and returns this one:
    // fresh entries in feed order, then the old ones the fresh feed no longer has, capped at the
    // story limit (configuration -> max_stories; negative keeps everything). Known entries keep
    // their downloaded image (when the thumbnail address is the same), download flag and type.
    std::shared_ptr<Feed> mergeFeed(const std::shared_ptr<Feed>& fresh);
    std::shared_ptr<Feed> mergeFeed(const std::shared_ptr<Feed>& fresh, std::int64_t storyLimit);

    // Held for a whole merge or archive write. Entries have no lock of their own: whoever changes
    // an entry of a feed that may be being archived (a thumbnail that arrived) holds this too.
    std::recursive_mutex& recordLock() const { return m_recordLock; }

    Value encode() const;
    // Nothing when the record, or any record inside it, is not of the expected kind.
    static std::shared_ptr<Feed> decode(const Value& record);

    // The record store: a binary property list holding the feed record.
    std::vector<std::uint8_t> archivedData() const;
    // Nothing (and one log line) for bytes that are truncated, damaged or not a feed archive.
    static std::shared_ptr<Feed> unarchive(std::span<const std::uint8_t> bytes);

private:
    mutable std::recursive_mutex m_recordLock;
    mutable std::mutex m_fieldMutex;
    EntryList m_entries;
    LinkList m_links;
    std::optional<std::string> m_host;
};

} // namespace kw
