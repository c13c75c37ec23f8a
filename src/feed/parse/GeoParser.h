#pragma once

#include "feed/model/Entry.h"

#include <libxml/tree.h>

#include <string_view>

namespace kw {

// Reads positions out of RSS items and Atom entries, in both forms feeds use: the W3C basic geo
// form (separate lat and long elements) and the GeoRSS simple form (one point element holding
// "lat long"). The parsers show it every child of an item, so the two halves of the basic form
// land in the same point and a later point element overwrites both coordinates.
class GeoParser {
public:
    // Attaches or updates `entry`'s point when `element` carries a coordinate; anything else is
    // left alone.
    void parseGeoWithEntry(Entry& entry, const xmlNode* element);

    // The longest leading decimal number of `text` (after leading white space) as a float; 0 when
    // the text does not start with one. Feeds are written in the C locale whatever the device's,
    // so this never looks at the locale, and it takes no hex, inf or nan either.
    static float floatValue(std::string_view text);
};

} // namespace kw
