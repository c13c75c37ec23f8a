#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kw {

// One link of a feed or an entry. Its fields may be read on one thread while another sets them:
// every accessor takes the link's own lock, so a reader sees the old or the new text, never a mix.
class Link {
public:
    Link() = default;
    Link(std::optional<std::string> href, std::optional<std::string> rel, std::optional<std::string> type, std::optional<std::string> title);
    static std::shared_ptr<Link> create(std::optional<std::string> href, std::optional<std::string> rel = std::nullopt,
                                        std::optional<std::string> type = std::nullopt, std::optional<std::string> title = std::nullopt);

    std::optional<std::string> href() const;
    void setHref(std::optional<std::string> value);
    std::optional<std::string> rel() const;
    void setRel(std::optional<std::string> value);
    std::optional<std::string> type() const;
    void setType(std::optional<std::string> value);
    std::optional<std::string> title() const;
    void setTitle(std::optional<std::string> value);

    // `type` contains "audio" (case matters).
    bool isAudio() const;
    // `type` is present and the lower-cased href contains "m3u8". Logs what it decided.
    bool isHttpLiveStreaming() const;

    Value encode() const;
    // Nothing when the record is not a link record.
    static std::shared_ptr<Link> decode(const Value& record);

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_href;
    std::optional<std::string> m_rel;
    std::optional<std::string> m_type;
    std::optional<std::string> m_title;
};

using LinkList = std::vector<std::shared_ptr<Link>>;

} // namespace kw
