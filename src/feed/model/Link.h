#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

// One link of a feed or an entry. A plain value: see Feed.h for which thread may touch it.
class Link {
public:
    Link() = default;
    Link(std::optional<std::string> href, std::optional<std::string> rel, std::optional<std::string> type, std::optional<std::string> title);
    static std::shared_ptr<Link> create(std::optional<std::string> href, std::optional<std::string> rel = std::nullopt,
                                        std::optional<std::string> type = std::nullopt, std::optional<std::string> title = std::nullopt);

    const std::optional<std::string>& href() const { return m_href; }
    void setHref(std::optional<std::string> value) { m_href = std::move(value); }
    const std::optional<std::string>& rel() const { return m_rel; }
    void setRel(std::optional<std::string> value) { m_rel = std::move(value); }
    const std::optional<std::string>& type() const { return m_type; }
    void setType(std::optional<std::string> value) { m_type = std::move(value); }
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> value) { m_title = std::move(value); }

    // `type` contains "audio" (case matters).
    bool isAudio() const;
    // `type` is present and the lower-cased href contains "m3u8". Logs what it decided.
    bool isHttpLiveStreaming() const;

    Value encode() const;
    // Nothing when the record is not a link record.
    static std::shared_ptr<Link> decode(const Value& record);

private:
    std::optional<std::string> m_href;
    std::optional<std::string> m_rel;
    std::optional<std::string> m_type;
    std::optional<std::string> m_title;
};

using LinkList = std::vector<std::shared_ptr<Link>>;

} // namespace kw
