#include "feed/model/Feed.h"

#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "feed/model/RecordCoding.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>

namespace kw {

EntryList Feed::entries() const
{
    std::lock_guard lock(m_fieldMutex);
    return m_entries;
}

void Feed::setEntries(EntryList entries)
{
    std::lock_guard lock(m_fieldMutex);
    m_entries = std::move(entries);
}

LinkList Feed::links() const
{
    std::lock_guard lock(m_fieldMutex);
    return m_links;
}

void Feed::setLinks(LinkList links)
{
    std::lock_guard lock(m_fieldMutex);
    m_links = std::move(links);
}

std::optional<std::string> Feed::host() const
{
    std::lock_guard lock(m_fieldMutex);
    return m_host;
}

void Feed::setHost(std::optional<std::string> host)
{
    std::lock_guard lock(m_fieldMutex);
    m_host = std::move(host);
}

void Feed::addEntry(std::shared_ptr<Entry> entry)
{
    std::lock_guard lock(m_fieldMutex);
    m_entries.push_back(std::move(entry));
}

void Feed::addLink(std::shared_ptr<Link> link)
{
    std::lock_guard lock(m_fieldMutex);
    m_links.push_back(std::move(link));
}

size_t Feed::entryCount() const
{
    std::lock_guard lock(m_fieldMutex);
    return m_entries.size();
}

std::shared_ptr<Feed> Feed::mergeFeed(const std::shared_ptr<Feed>& fresh)
{
    return mergeFeed(fresh, maxStories(GlobalVariables::getPlist()));
}

std::shared_ptr<Feed> Feed::mergeFeed(const std::shared_ptr<Feed>& fresh, std::int64_t storyLimit)
{
    std::lock_guard recordLock(m_recordLock);
    LinkList freshLinks = fresh->links();
    {
        // A different first link means the module now points at another feed: nothing old carries over.
        std::lock_guard lock(m_fieldMutex);
        if (!m_links.empty() && !freshLinks.empty()) {
            auto oldHref = m_links.front()->href();
            auto newHref = freshLinks.front()->href();
            if (oldHref && newHref && *oldHref != *newHref) {
                m_entries.clear();
                m_links.clear();
            }
        }
        m_links = freshLinks;
    }

    EntryList merged = fresh->entries();
    for (auto& old : entries()) {
        // Searched in the list as it grows: an old entry appended earlier can take over a later
        // one with the same guid.
        auto copy = std::find_if(merged.begin(), merged.end(), [&](const std::shared_ptr<Entry>& candidate) {
            return old->guid() && candidate->guid() && *old->guid() == *candidate->guid();
        });
        if (copy == merged.end()) {
            merged.push_back(old);
            continue;
        }
        auto& entry = **copy;
        bool sameThumbnail = old->thumbnail() && entry.thumbnail() && *old->thumbnail() == *entry.thumbnail();
        entry.setThumbnailImage(sameThumbnail ? old->thumbnailImage() : nullptr);
        entry.setMediaContentIsDownloaded(old->mediaContentIsDownloaded());
        entry.setType(old->type());
    }
    if (fresh.get() != this)
        fresh->setEntries(merged);

    // The limit compares as unsigned: a negative limit removes nothing.
    auto limit = static_cast<std::uint64_t>(storyLimit);
    if (merged.size() > limit)
        merged.resize(static_cast<size_t>(limit));
    std::lock_guard lock(m_fieldMutex);
    m_entries = std::move(merged);
    m_host = fresh->host();
    return shared_from_this();
}

Value Feed::encode() const
{
    EntryList entries;
    LinkList links;
    std::optional<std::string> host;
    {
        std::lock_guard lock(m_fieldMutex);
        entries = m_entries;
        links = m_links;
        host = m_host;
    }
    Dictionary record = recordCoding::begin("Feed");
    Value::Array encodedEntries;
    encodedEntries.reserve(entries.size());
    for (auto& entry : entries)
        encodedEntries.push_back(entry->encode());
    record.set("feed_entries", Value(std::move(encodedEntries)));
    Value::Array encodedLinks;
    encodedLinks.reserve(links.size());
    for (auto& link : links)
        encodedLinks.push_back(link->encode());
    record.set("feed_links", Value(std::move(encodedLinks)));
    recordCoding::putText(record, "feed_host", host);
    return Value(std::move(record));
}

std::shared_ptr<Feed> Feed::decode(const Value& record)
{
    if (!recordCoding::isRecord(record, "Feed"))
        return nullptr;
    auto feed = create();
    if (auto* entries = record["feed_entries"].asArray()) {
        feed->m_entries.reserve(entries->size());
        for (auto& item : *entries) {
            auto entry = Entry::decode(item);
            if (!entry)
                return nullptr;
            feed->m_entries.push_back(std::move(entry));
        }
    }
    if (auto* links = record["feed_links"].asArray()) {
        feed->m_links.reserve(links->size());
        for (auto& item : *links) {
            auto link = Link::decode(item);
            if (!link)
                return nullptr;
            feed->m_links.push_back(std::move(link));
        }
    }
    feed->m_host = recordCoding::text(record, "feed_host");
    return feed;
}

std::vector<std::uint8_t> Feed::archivedData() const
{
    // A feed record always writes (it is a dictionary within the nesting limit).
    return PropertyList::write(encode(), PropertyList::Format::Binary).value();
}

std::shared_ptr<Feed> Feed::unarchive(std::span<const std::uint8_t> bytes)
{
    auto value = PropertyList::read(bytes);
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
