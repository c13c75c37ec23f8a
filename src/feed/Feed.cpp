/*
 * Holds a feed's entries, links and optional host behind one mutex, and turns it into and out of a
 * "Feed" record. Each accessor copies or replaces a field under that lock. encode snapshots the
 * fields, then encodes each entry and link into arrays. decode rebuilds a feed from such a record.
 * archivedData and unarchive wrap that record in a binary property list.
 */
#include "feed/Feed.h"

#include "feed/RecordCoding.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace kw {

EntryList Feed::entries() const
{
    std::lock_guard lock(m_fieldMutex);
    // The caller gets its own list to walk without holding the lock.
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

Value Feed::encode() const
{
    // Copy the fields under the lock and encode outside it, so the entries' and links' own encode
    // calls never run while m_fieldMutex is held.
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
    // Any value that is not a "Feed" record yields nullptr rather than an empty feed.
    if (!recordCoding::isRecord(record, "Feed"))
        return nullptr;
    auto feed = create();
    // A missing or non-array "feed_entries" leaves the list empty rather than failing.
    if (auto* entries = record["feed_entries"].asArray()) {
        // No lock is taken here: the feed was just created and nothing else can reach it yet.
        feed->m_entries.reserve(entries->size());
        for (auto& item : *entries) {
            auto entry = Entry::decode(item);
            // A single undecodable entry rejects the whole feed, so a partial feed is never
            // returned.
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
    // The failure is only logged; the caller still gets nullptr.
    if (!feed)
        KW_LOG_AT(nullptr, "feed archive unreadable: not a feed record");
    return feed;
}

} // namespace kw
