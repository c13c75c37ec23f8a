#pragma once

#include "feed/model/Feed.h"

#include <nlohmann/json.hpp>

namespace kw {

// The feed as JSON, the way a feed tab would show it: host, links, and every entry with every
// field (absent texts as null, the thumbnail image as its pixel size). Keys come in a fixed
// order so two runs over the same feed print the same bytes.
nlohmann::ordered_json feedToJSON(const Feed& feed);

} // namespace kw
