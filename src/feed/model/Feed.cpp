#include "feed/model/Feed.h"

#include "feed/model/RecordCoding.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace kw {

std::shared_ptr<Feed> Feed::mergeFeed(const std::shared_ptr<Feed>& fresh, std::int64_t storyLimit)
{
    // Taken before anything changes: `fresh` may be this feed itself.
    LinkList freshLinks = fresh->links();
    EntryList merged = fresh->entries();
    std::optional<std::string> freshHost = fresh->host();

    // A different first link means the module now points at another feed: nothing old carries
    // over but the stories the user saved, which are theirs and stored nowhere else.
    if (!m_links.empty() && !freshLinks.empty()) {
        auto& oldHref = m_links.front()->href();
        auto& newHref = freshLinks.front()->href();
        if (oldHref && newHref && *oldHref != *newHref)
            std::erase_if(m_entries, [](auto& entry) { return !entry->isSaved(); });
    }
    m_links = std::move(freshLinks);

    // Where each guid first stands in the list as it grows: an old entry appended earlier can
    // take over a later one with the same guid, and of two fresh entries with one guid only the
    // first takes over. A lookup instead of a scan keeps a merge with a large archive linear. The
    // keys view guids held by entries in `merged`, which the loop never changes.
    std::unordered_map<std::string_view, size_t> firstWithGuid;
    firstWithGuid.reserve(merged.size() + m_entries.size());
    for (size_t i = 0; i < merged.size(); ++i) {
        if (auto& guid = merged[i]->guid())
            firstWithGuid.try_emplace(*guid, i);
    }
    for (auto& old : m_entries) {
        auto& guid = old->guid();
        auto copy = guid ? firstWithGuid.find(*guid) : firstWithGuid.end();
        if (copy == firstWithGuid.end()) {
            if (guid)
                firstWithGuid.try_emplace(*guid, merged.size());
            merged.push_back(old);
            continue;
        }
        auto& entry = *merged[copy->second];
        bool sameThumbnail = old->thumbnail() && entry.thumbnail() && *old->thumbnail() == *entry.thumbnail();
        entry.setThumbnailImage(sameThumbnail ? old->thumbnailImage() : nullptr);
        entry.setMediaContentIsDownloaded(old->mediaContentIsDownloaded());
        entry.setType(old->type());
        // A fresh copy of a saved story stays saved; of two old copies, either one saved it.
        entry.setIsSaved(entry.isSaved() || old->isSaved());
    }
    if (fresh.get() != this)
        fresh->setEntries(merged);

    // The limit compares as unsigned: a negative limit removes nothing. It pushes out the last
    // stories the user did not save; a saved one stays however far down it is, so the list may
    // hold more than the limit when that many are saved.
    auto limit = static_cast<std::uint64_t>(storyLimit);
    if (merged.size() > limit) {
        auto excess = merged.size() - static_cast<size_t>(limit);
        EntryList kept;
        kept.reserve(merged.size() - excess);
        for (size_t i = merged.size(); i-- > 0;) {
            if (excess > 0 && !merged[i]->isSaved()) {
                --excess;
                continue;
            }
            kept.push_back(std::move(merged[i]));
        }
        std::reverse(kept.begin(), kept.end());
        merged = std::move(kept);
    }
    m_entries = std::move(merged);
    m_host = std::move(freshHost);
    return shared_from_this();
}

std::shared_ptr<const Feed> Feed::snapshot() const
{
    auto copyLinks = [](const LinkList& links) {
        LinkList copies;
        copies.reserve(links.size());
        for (auto& link : links)
            copies.push_back(std::make_shared<Link>(*link));
        return copies;
    };
    auto copy = create();
    copy->m_entries.reserve(m_entries.size());
    for (auto& entry : m_entries) {
        auto entryCopy = std::make_shared<Entry>(*entry);
        if (entry->links())
            entryCopy->setLinks(copyLinks(*entry->links()));
        if (entry->geoPoint())
            entryCopy->setGeoPoint(std::make_shared<GeoPoint>(*entry->geoPoint()));
        copy->m_entries.push_back(std::move(entryCopy));
    }
    copy->m_links = copyLinks(m_links);
    copy->m_host = m_host;
    return copy;
}

Value Feed::encode() const
{
    Dictionary record = recordCoding::begin("Feed");
    record.set("feed_entries", recordCoding::encodeList(m_entries));
    record.set("feed_links", recordCoding::encodeList(m_links));
    recordCoding::putText(record, "feed_host", m_host);
    return Value(std::move(record));
}


std::shared_ptr<Feed> Feed::decode(const Value& record)
{
    if (!recordCoding::isRecord(record, "Feed"))
        return nullptr;
    auto feed = create();
    if (!recordCoding::decodeList(record["feed_entries"], feed->m_entries) || !recordCoding::decodeList(record["feed_links"], feed->m_links))
        return nullptr;
    feed->m_host = recordCoding::text(record, "feed_host");
    return feed;
}

std::vector<std::uint8_t> Feed::archivedData() const
{
    // A feed record always writes (it is a dictionary within the nesting limit).
    return PropertyList::write(encode(), PropertyList::Format::Binary).value();
}

std::shared_ptr<Feed> Feed::unarchive(std::span<const std::uint8_t> bytes, std::uint64_t maximumExpandedBytes)
{
    auto value = PropertyList::read(bytes, maximumExpandedBytes);
    if (!value) {
        KW_LOG_AT(nullptr, "feed archive unreadable: %@", value.error());
        return nullptr;
    }
    auto feed = decode(value.value());
    if (!feed)
        KW_LOG_AT(nullptr, "feed archive unreadable: not a feed record");
    return feed;
}

} // namespace kw
