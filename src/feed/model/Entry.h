#pragma once

#include "feed/model/GeoPoint.h"
#include "feed/model/Link.h"
#include "platform/foundation/Value.h"
#include "platform/ui/drawing/Image.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

// One story, photo, tweet or podcast episode of a feed. Every text is optional: absent and empty
// are different. A plain value: see Feed.h for which thread may touch it.
class Entry {
public:
    Entry() = default;
    static std::shared_ptr<Entry> create() { return std::make_shared<Entry>(); }

    // Plain-text title after normalisation.
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> value) { m_title = std::move(value); }
    // Full content markup.
    const std::optional<std::string>& content() const { return m_content; }
    void setContent(std::optional<std::string> value) { m_content = std::move(value); }
    // Identity of the entry; the merge matches entries by it.
    const std::optional<std::string>& guid() const { return m_guid; }
    void setGuid(std::optional<std::string> value) { m_guid = std::move(value); }
    const std::optional<std::string>& author() const { return m_author; }
    void setAuthor(std::optional<std::string> value) { m_author = std::move(value); }
    // Display date, or the feed's own text when it could not be read.
    const std::optional<std::string>& updated() const { return m_updated; }
    void setUpdated(std::optional<std::string> value) { m_updated = std::move(value); }
    // Address of the thumbnail image.
    const std::optional<std::string>& thumbnail() const { return m_thumbnail; }
    void setThumbnail(std::optional<std::string> value) { m_thumbnail = std::move(value); }
    // Address of the full-size media (album photos).
    const std::optional<std::string>& mediaContentURL() const { return m_mediaContentURL; }
    void setMediaContentURL(std::optional<std::string> value) { m_mediaContentURL = std::move(value); }
    // Caption text.
    const std::optional<std::string>& mediaSummary() const { return m_mediaSummary; }
    void setMediaSummary(std::optional<std::string> value) { m_mediaSummary = std::move(value); }
    // Summary or description markup.
    const std::optional<std::string>& summary() const { return m_summary; }
    void setSummary(std::optional<std::string> value) { m_summary = std::move(value); }
    // One-line plain text for list cells and share texts.
    const std::optional<std::string>& formattedDescription() const { return m_formattedDescription; }
    void setFormattedDescription(std::optional<std::string> value) { m_formattedDescription = std::move(value); }
    // Absent, "twitterSearch" or "twitterUserTimeline".
    const std::optional<std::string>& type() const { return m_type; }
    void setType(std::optional<std::string> value) { m_type = std::move(value); }
    bool mediaContentIsDownloaded() const { return m_mediaContentIsDownloaded; }
    void setMediaContentIsDownloaded(bool value) { m_mediaContentIsDownloaded = value; }
    // The first image source in the markup was relative: pages use the feed's host as base.
    bool useHost() const { return m_useHost; }
    void setUseHost(bool value) { m_useHost = value; }
    // Favourite mark.
    bool isSaved() const { return m_isSaved; }
    void setIsSaved(bool value) { m_isSaved = value; }

    // A new entry has an empty list; a decoded one without links has none. Setting stores a copy
    // of the list (the links themselves are shared).
    const std::optional<LinkList>& links() const { return m_links; }
    void setLinks(const std::optional<LinkList>& links) { m_links = links; }

    const std::shared_ptr<const Image>& thumbnailImage() const { return m_thumbnailImage; }
    void setThumbnailImage(std::shared_ptr<const Image> image) { m_thumbnailImage = std::move(image); }

    const std::shared_ptr<GeoPoint>& geoPoint() const { return m_geoPoint; }
    void setGeoPoint(std::shared_ptr<GeoPoint> point) { m_geoPoint = std::move(point); }

    // The page body: content when present and not empty, else summary when present and not
    // empty, else title (which may be absent).
    std::optional<std::string> getDisplayContent() const;
    // The first link whose type contains "video" or "audio" (case matters).
    std::shared_ptr<Link> getMediaLink() const;
    // The statements that define the `tessaly_entry` object for the entry page's scripts.
    std::string toJavascript() const;

    Value encode() const;
    // Nothing when the record is not an entry record.
    static std::shared_ptr<Entry> decode(const Value& record);

private:
    std::optional<std::string> m_title;
    std::optional<std::string> m_content;
    std::optional<std::string> m_guid;
    std::optional<std::string> m_author;
    std::optional<std::string> m_updated;
    std::optional<std::string> m_thumbnail;
    std::optional<std::string> m_mediaContentURL;
    std::optional<std::string> m_mediaSummary;
    std::optional<std::string> m_summary;
    std::optional<std::string> m_formattedDescription;
    std::optional<std::string> m_type;
    bool m_mediaContentIsDownloaded = false;
    bool m_useHost = false;
    bool m_isSaved = false;
    std::optional<LinkList> m_links = LinkList {};
    std::shared_ptr<const Image> m_thumbnailImage;
    std::shared_ptr<GeoPoint> m_geoPoint;
};

using EntryList = std::vector<std::shared_ptr<Entry>>;

} // namespace kw
