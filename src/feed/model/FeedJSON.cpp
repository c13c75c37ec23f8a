/*
 * Turns a feed into an ordered JSON object: host, the feed's links, then one object per entry in
 * feed order. The helpers map an absent text to null, a link list to an array of four-key objects,
 * and a float coordinate to its shortest round-tripping decimal; ordered_json keeps keys in
 * insertion order, so the output layout follows the order of the assignments below.
 */
#include "feed/model/FeedJSON.h"

#include <charconv>

namespace kw {

namespace {

using Json = nlohmann::ordered_json;

Json text(const std::optional<std::string>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// Coordinates are 32-bit floats; print the shortest decimal that reads back as the same float
// (45.256, not 45.25600051879883).
Json coordinate(float value)
{
    // With no format or precision given, to_chars writes the shortest characters that parse back
    // to this same float.
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    // Read back with from_chars, like it was written: the C locale has no say in either direction.
    double shortest = 0;
    // Parsing that text as a double yields the value the JSON prints. A float widened straight to
    // double would print as 45.25600051879883; read from the text "45.256", it prints as 45.256.
    std::from_chars(buffer, end, shortest);
    return Json(shortest);
}

Json links(const LinkList& list)
{
    Json out = Json::array();
    for (auto& link : list)
        out.push_back({ { "href", text(link->href()) }, { "rel", text(link->rel()) }, { "type", text(link->type()) }, { "title", text(link->title()) } });
    return out;
}

} // namespace

nlohmann::ordered_json feedToJSON(const Feed& feed)
{
    Json out;
    out["host"] = text(feed.host());
    out["links"] = links(feed.links());
    Json entries = Json::array();
    for (auto& entry : feed.entries()) {
        Json item;
        item["title"] = text(entry->title());
        item["content"] = text(entry->content());
        // Absent entry links become null, which stays distinct from a present but empty list,
        // written as [].
        item["links"] = entry->links() ? links(*entry->links()) : Json(nullptr);
        item["guid"] = text(entry->guid());
        item["author"] = text(entry->author());
        item["updated"] = text(entry->updated());
        item["thumbnail"] = text(entry->thumbnail());
        // Only the pixel size of a downloaded image is written, never its data.
        if (auto& image = entry->thumbnailImage())
            item["thumbnailImage"] = { { "width", image->width() }, { "height", image->height() } };
        else
            item["thumbnailImage"] = nullptr;
        item["mediaContentURL"] = text(entry->mediaContentURL());
        item["mediaContentIsDownloaded"] = entry->mediaContentIsDownloaded();
        item["mediaSummary"] = text(entry->mediaSummary());
        item["summary"] = text(entry->summary());
        item["formattedDescription"] = text(entry->formattedDescription());
        item["type"] = text(entry->type());
        // The boolean fields are written as true or false, never as null.
        item["useHost"] = entry->useHost();
        item["isSaved"] = entry->isSaved();
        if (auto& point = entry->geoPoint())
            item["geoPoint"] = { { "lat", coordinate(point->lat()) }, { "lng", coordinate(point->lng()) } };
        else
            item["geoPoint"] = nullptr;
        entries.push_back(std::move(item));
    }
    out["entries"] = std::move(entries);
    return out;
}

} // namespace kw
