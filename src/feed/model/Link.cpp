#include "feed/model/Link.h"

#include "feed/model/RecordCoding.h"
#include "platform/foundation/Log.h"

#include <algorithm>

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

#define KW_LINK_FIELD(getter, setter, member)                 \
    std::optional<std::string> Link::getter() const           \
    {                                                         \
        std::lock_guard lock(m_mutex);                        \
        return member;                                        \
    }                                                         \
    void Link::setter(std::optional<std::string> value)       \
    {                                                         \
        std::lock_guard lock(m_mutex);                        \
        member = std::move(value);                            \
    }

KW_LINK_FIELD(href, setHref, m_href)
KW_LINK_FIELD(rel, setRel, m_rel)
KW_LINK_FIELD(type, setType, m_type)
KW_LINK_FIELD(title, setTitle, m_title)

#undef KW_LINK_FIELD

bool Link::isAudio() const
{
    auto value = type();
    return value && value->find("audio") != std::string::npos;
}

bool Link::isHttpLiveStreaming() const
{
    auto target = href();
    KW_LOG("the link to test: %@", target);
    bool live = false;
    if (type() && target) {
        std::string lower = *target;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        live = lower.find("m3u8") != std::string::npos;
    }
    KW_LOG(live ? "returning YES for httplivestreaming" : "returning NO for httplivestreaming");
    return live;
}

Value Link::encode() const
{
    std::lock_guard lock(m_mutex);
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
    return create(recordCoding::text(record, "link_href"), recordCoding::text(record, "link_rel"), recordCoding::text(record, "link_type"),
                  recordCoding::text(record, "link_title"));
}

} // namespace kw
