#pragma once

#include "platform/ui/drawing/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace kw::bench {

// What a feed list shows per row: title, summary, date text and a thumbnail.
struct ListRow {
    std::string title;
    std::string summary;
    std::string date;
    std::shared_ptr<const Image> thumbnail;
};

// `count` rows with varied text lengths and 75-point thumbnails, the same on every run.
std::vector<ListRow> makeListRows(int count);

constexpr double rowHeight = 95;
constexpr double thumbnailBox = 75;

} // namespace kw::bench
