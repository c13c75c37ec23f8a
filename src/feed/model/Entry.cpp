#include "feed/model/Entry.h"

#include "feed/model/RecordCoding.h"
#include "feed/text/XMLEntities.h"
#include "platform/foundation/Format.h"

namespace kw {

namespace {

bool hasText(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

// A value as it goes between the single quotes of the entry object: XML entities encoded, line
// feeds dropped, and then made safe as a JavaScript string literal. The feed is outside input, so
// every value gets this, not only the title and content: an apostrophe in an author's name would
// otherwise end the string and let the rest of the name run as script. Backslashes, carriage
// returns and the two Unicode line separators would break the literal too, so they are written as
// escapes; the string's value is then exactly the encoded text.
std::optional<std::string> encodeForEntryObject(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    std::string encoded = stringByEncodingXMLEntities(*value);
    std::string out;
    out.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '\n')
            continue;
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\xE2' && i + 2 < encoded.size() && encoded[i + 1] == '\x80' && (encoded[i + 2] == '\xA8' || encoded[i + 2] == '\xA9')) {
            out += encoded[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::optional<std::string> Entry::getDisplayContent() const
{
    if (hasText(m_content))
        return m_content;
    if (hasText(m_summary))
        return m_summary;
    return m_title;
}

std::shared_ptr<Link> Entry::getMediaLink() const
{
    if (!m_links)
        return nullptr;
    for (auto& link : *m_links) {
        auto& type = link->type();
        if (type && (type->find("video") != std::string::npos || type->find("audio") != std::string::npos))
            return link;
    }
    return nullptr;
}

std::string Entry::toJavascript() const
{
    return stringWithFormat("\t\t\t\t\t\t\t\ttessaly_entry = new Object(); "
                            "\t\t\t\t\t\t\t\ttessaly_entry.guid='%@';"
                            "\t\t\t\t\t\t\t\ttessaly_entry.title='%@'; "
                            "\t\t\t\t\t\t\t\ttessaly_entry.author='%@';"
                            "\t\t\t\t\t\t\t\ttessaly_entry.updated='%@';"
                            "\t\t\t\t\t\t\t\ttessaly_entry.content='%@';",
                            encodeForEntryObject(m_guid), encodeForEntryObject(m_title), encodeForEntryObject(m_author),
                            encodeForEntryObject(m_updated), encodeForEntryObject(getDisplayContent()));
}

Value Entry::encode() const
{
    using namespace recordCoding;
    Dictionary record = begin("Entry");
    putText(record, "entry_title", m_title);
    putText(record, "entry_content", m_content);
    if (m_links)
        record.set("entry_links", encodeList(*m_links));
    putText(record, "entry_guid", m_guid);
    putText(record, "entry_author", m_author);
    putText(record, "entry_updated", m_updated);
    putText(record, "entry_thumbnail", m_thumbnail);
    putText(record, "media_summary", m_mediaSummary);
    if (m_thumbnailImage) {
        if (auto png = m_thumbnailImage->pngRepresentation())
            record.set("entry_thumbnail_image", Value(std::move(*png)));
    }
    putText(record, "entry_summary", m_summary);
    putText(record, "entry_formatted_description", m_formattedDescription);
    putText(record, "entry_type", m_type);
    if (m_geoPoint)
        record.set("geo_point", m_geoPoint->encode());
    putText(record, "media_content_url", m_mediaContentURL);
    record.set("media_content_is_downloaded", Value(m_mediaContentIsDownloaded));
    record.set("entry_is_saved", Value(m_isSaved));
    record.set("use_host", Value(m_useHost));
    return Value(std::move(record));
}

std::shared_ptr<Entry> Entry::decode(const Value& record)
{
    using namespace recordCoding;
    if (!isRecord(record, "Entry"))
        return nullptr;
    auto entry = create();
    entry->m_title = text(record, "entry_title");
    entry->m_content = text(record, "entry_content");
    // A list, even an empty one, is kept; no list at all leaves the entry without one.
    if (record["entry_links"].asArray()) {
        LinkList decoded;
        if (!decodeList(record["entry_links"], decoded))
            return nullptr;
        entry->m_links = std::move(decoded);
    } else {
        entry->m_links.reset();
    }
    entry->m_guid = text(record, "entry_guid");
    entry->m_author = text(record, "entry_author");
    // Older archives stored a date object here; such entries come back without a date.
    entry->m_updated = text(record, "entry_updated");
    entry->m_thumbnail = text(record, "entry_thumbnail");
    entry->m_mediaSummary = text(record, "media_summary");
    // Stored thumbnails are PNG (see encode): their pixels are decoded when a row shows them, so
    // reading an archive never decodes one. Bytes in another form were not written by the app; they
    // give no thumbnail rather than a decode each, which a crafted archive could multiply by every
    // entry it holds.
    if (auto* bytes = record["entry_thumbnail_image"].asData())
        entry->m_thumbnailImage = Image::imageWithPNGData(*bytes);
    entry->m_summary = text(record, "entry_summary");
    entry->m_formattedDescription = text(record, "entry_formatted_description");
    entry->m_type = text(record, "entry_type");
    if (!record["geo_point"].isAbsent()) {
        entry->m_geoPoint = GeoPoint::decode(record["geo_point"]);
        if (!entry->m_geoPoint)
            return nullptr;
    }
    entry->m_mediaContentURL = text(record, "media_content_url");
    entry->m_mediaContentIsDownloaded = boolean(record, "media_content_is_downloaded");
    entry->m_isSaved = boolean(record, "entry_is_saved");
    entry->m_useHost = boolean(record, "use_host");
    return entry;
}

} // namespace kw
