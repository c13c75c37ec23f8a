/*
 * Builds links and codes them as "Link" records, each of the four texts under its own link_ key
 * and left out when absent. Decode hands those texts back to create() in constructor order, so a
 * field missing from the record stays absent. The two type checks are plain substring tests on the
 * stored texts.
 */
#include "feed/model/Link.h"

#include "feed/model/RecordCoding.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

namespace kw {

Link::Link(std::optional<std::string> href, std::optional<std::string> rel, std::optional<std::string> type, std::optional<std::string> title)
    : m_href(std::move(href))
    , m_rel(std::move(rel))
    , m_type(std::move(type))
    , m_title(std::move(title))
{
}

std::shared_ptr<Link> Link::create(std::optional<std::string> href, std::optional<std::string> rel, std::optional<std::string> type, std::optional<std::string> title)
{
    return std::make_shared<Link>(std::move(href), std::move(rel), std::move(type), std::move(title));
}

bool Link::isAudio() const
{
    // Case-sensitive substring test: "audio/mpeg" matches, "Audio/MPEG" does not, and an absent
    // type never matches.
    return m_type && m_type->find("audio") != std::string::npos;
}

bool Link::isHttpLiveStreaming() const
{
    KW_LOG("the link to test: %@", m_href);
    // The type must be present but its content is not examined; only the href is lower-cased, so
    // ".M3U8" counts.
    bool live = m_type && m_href && asciiLowercase(*m_href).find("m3u8") != std::string::npos;
    KW_LOG(live ? "returning YES for httplivestreaming" : "returning NO for httplivestreaming");
    return live;
}

Value Link::encode() const
{
    Dictionary record = recordCoding::begin("Link");
    recordCoding::putText(record, "link_title", m_title);
    recordCoding::putText(record, "link_href", m_href);
    recordCoding::putText(record, "link_rel", m_rel);
    recordCoding::putText(record, "link_type", m_type);
    return Value(std::move(record));
}

std::shared_ptr<Link> Link::decode(const Value& record)
{
    if (!recordCoding::isRecord(record, "Link"))
        return nullptr;
    // Arguments go in constructor order (href, rel, type, title), which differs from the key order
    // encode() writes.
    return create(recordCoding::text(record, "link_href"), recordCoding::text(record, "link_rel"), recordCoding::text(record, "link_type"),
                  recordCoding::text(record, "link_title"));
}

} // namespace kw
