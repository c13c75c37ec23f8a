#pragma once

#include "feed/model/Feed.h"

#include <cstdint>
#include <filesystem>
#include <libxml/tree.h>
#include <span>
#include <string>
#include <vector>

namespace kw::bench {

struct Document {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The realistic feed documents the tests and the demo use: the corpus every speed figure is over.
std::filesystem::path sourceFolder();
std::vector<Document> fixtureCorpus();
// Every file given, or every *.xml below a folder given.
std::vector<Document> readCorpus(const std::vector<std::string>& paths);

// An RSS 2.0 news feed the way big sites write them: each item with a CDATA description holding
// an image and a paragraph, content:encoded with a few paragraphs, a creator, a date, a guid and a
// media thumbnail. `items` items, or when `approximateBytes` is set, as many as make it that long.
std::string generateNewsFeed(size_t items, size_t approximateBytes = 0);

// The baseline every parse figure is held against: libxml2 building its whole tree of the bytes,
// with the app's parse options and no encoding named. The caller frees the document.
xmlDocPtr bareLibXML2Parse(std::span<const std::uint8_t> bytes);

// A 75 x 75 photo-like thumbnail as PNG (noise does not compress, as photos barely do).
std::vector<std::uint8_t> thumbnailPNG(std::uint32_t seed);

// The feed of `generateNewsFeed(entries)` parsed, each entry with a decoded thumbnail image.
std::shared_ptr<Feed> feedWithThumbnails(size_t entries);

// Log lines go nowhere while measuring: writing them is not the work being measured.
void silenceLog();

} // namespace kw::bench
