#include "feed/parse/GeoParser.h"

#include "feed/parse/XMLNode.h"
#include "feed/text/FeedText.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NumberText.h"

#include <optional>
#include <string>

namespace kw {

float GeoParser::floatValue(std::string_view text)
{
    // Coordinates sit between line breaks and indentation, sometimes no-break spaces: trim the
    // way feed texts are trimmed, then read the leading number.
    return leadingFloat(trimWhitespaceAndNewlines(text)).value_or(0);
}

void GeoParser::parseGeoWithEntry(Entry& entry, const xmlNode* element)
{
    std::optional<std::string> latitude;
    std::optional<std::string> longitude;

    if (xml::isNamed(element, "lat")) {
        latitude = xml::text(element);
    } else if (xml::isNamed(element, "long")) {
        longitude = xml::text(element);
    } else if (xml::isNamed(element, "point")) {
        std::optional<std::string> point = xml::text(element);
        if (point)
            point = trimWhitespaceAndNewlines(*point);
        KW_LOG("####### POINT %@", point);
        if (point) {
            // Split at every single space, as the feeds' "lat long" form is written: two spaces
            // leave an empty longitude (0). A point always sets both coordinates, so a lone number
            // gives longitude 0 even after a geo:long element.
            size_t space = point->find(' ');
            latitude = point->substr(0, space);
            longitude = space == std::string::npos ? std::string() : point->substr(space + 1, point->find(' ', space + 1) - (space + 1));
        }
    }

    if (!latitude && !longitude)
        return;
    if (!entry.geoPoint())
        entry.setGeoPoint(std::make_shared<GeoPoint>());
    if (latitude)
        entry.geoPoint()->setLat(floatValue(*latitude));
    if (longitude)
        entry.geoPoint()->setLng(floatValue(*longitude));
}

} // namespace kw
