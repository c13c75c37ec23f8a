/*
 * Builds the inputs the benchmarks share: a corpus of feed documents read from disk, a synthetic
 * RSS 2.0 news feed, small random PNG thumbnails, and a parsed feed with those thumbnails
 * attached. feedWithThumbnails parses generateNewsFeed's text and then gives each entry a
 * thumbnailPNG image seeded 1, 2, 3 and so on, so every run works on the same bytes. A bare
 * libxml2 parse and a log hook that drops all messages round out what the benchmark mains call.
 */
#include "support/BenchData.h"

#include "feed/parse/FeedDecoding.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/ui/drawing/Image.h"

#include <algorithm>
#include <cstdio>
#include <libxml/parser.h>
#include <random>
#include <zlib.h>

namespace kw::bench {

std::filesystem::path sourceFolder()
{
    return KW_SOURCE_DIR;
}

// Directories are searched recursively for .xml files, while other paths are taken as given
// whatever their extension. Files that cannot be read are reported on stderr and skipped, so the
// corpus may be shorter than the list, or empty.
std::vector<Document> readCorpus(const std::vector<std::string>& paths)
{
    std::vector<std::filesystem::path> files;
    for (auto& path : paths) {
        if (std::filesystem::is_directory(path)) {
            for (auto& entry : std::filesystem::recursive_directory_iterator(path)) {
                if (entry.is_regular_file() && entry.path().extension() == ".xml")
                    files.push_back(entry.path());
            }
        } else {
            files.emplace_back(path);
        }
    }
    // Sorting by path keeps the corpus order, and with it the order benchmarks are registered in,
    // the same from run to run.
    std::sort(files.begin(), files.end());
    std::vector<Document> corpus;
    for (auto& file : files) {
        auto bytes = readFileBytes(file);
        if (!bytes) {
            std::fprintf(stderr, "skipping %s\n", bytes.error().c_str());
            continue;
        }
        corpus.push_back({ file.stem().string(), std::move(bytes).value() });
    }
    return corpus;
}

std::vector<Document> fixtureCorpus()
{
    return readCorpus({ (sourceFolder() / "tests/fixtures/feeds").string(), (sourceFolder() / "examples/demo/feeds").string() });
}

xmlDocPtr bareLibXML2Parse(std::span<const std::uint8_t> bytes)
{
    // Recover mode with errors and warnings off still yields a document for most malformed feeds,
    // and XML_PARSE_NONET keeps libxml2 from fetching anything over the network.
    return xmlReadMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr, nullptr,
                         XML_PARSE_RECOVER | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_NONET);
}

std::string generateNewsFeed(size_t items, size_t approximateBytes)
{
    std::string feed = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:content="http://purl.org/rss/1.0/modules/content/" xmlns:media="http://search.yahoo.com/mrss/">
<channel>
<title>The Daily Example</title>
<link>http://news.example.com/</link>
<description>All the news that fits</description>
)";
    const char* days[] = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
    // A nonzero approximateBytes overrides items: stories are added until the text reaches that
    // size, so it can overshoot by up to one story.
    for (size_t i = 0; approximateBytes ? feed.size() < approximateBytes : i < items; ++i) {
        auto n = std::to_string(i);
        char date[64];
        // For i = 30 this gives "Wed, 03 Nov 2026 06:30:00 +0000": days[30 % 7 = 2], day 1 + 30 %
        // 28 = 3, hour 30 % 24 = 6, minute 30 % 60 = 30.
        std::snprintf(date, sizeof date, "%s, %02zu Nov 2026 %02zu:%02zu:00 +0000", days[i % 7], 1 + i % 28, i % 24, i % 60);
        feed += "<item>\n<title>Story " + n + ": council &amp; residents agree on the new market hall</title>\n";
        feed += "<link>http://news.example.com/2026/11/story-" + n + "</link>\n";
        feed += "<description><![CDATA[<img src=\"http://img.example.com/thumbs/" + n
            + ".jpg\" width=\"120\" height=\"80\" alt=\"\" /> After months of talks the council and the residents&#8217; "
              "association agreed on the plans on Thursday night&#8230; <a href=\"http://news.example.com/2026/11/story-"
            + n + "\">Read more</a>]]></description>\n";
        feed += "<content:encoded><![CDATA[<p><img src='http://img.example.com/large/" + n
            + ".jpg' /></p><p>After months of talks the council and the residents&#8217; association agreed on the plans for "
              "the new market hall on Thursday night. Work is to start in spring and take two years.</p><p>&quot;It is a good "
              "day for the town,&quot; the mayor said. Traders will move to a temporary site on the square.</p><p>The hall "
              "will have room for sixty stalls, a caf&eacute; and a covered bicycle park.</p>]]></content:encoded>\n";
        feed += "<dc:creator>Reporter " + std::to_string(i % 13) + "</dc:creator>\n";
        feed += std::string("<pubDate>") + date + "</pubDate>\n";
        feed += "<guid isPermaLink=\"true\">http://news.example.com/2026/11/story-" + n + "</guid>\n";
        feed += "<media:thumbnail url=\"http://img.example.com/thumbs/" + n + ".jpg\" width=\"75\" height=\"75\"/>\n</item>\n";
    }
    return feed + "</channel>\n</rss>\n";
}

namespace {

// PNG chunk layout: a 4-byte big-endian length of the data alone, the 4-byte type, the data, then
// a CRC-32 over type and data only, which is why start is taken after the length.
void appendChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    auto put32 = [&](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    put32(static_cast<std::uint32_t>(data.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

} // namespace

std::vector<std::uint8_t> thumbnailPNG(std::uint32_t seed)
{
    // Each of the 75 rows is a filter byte plus 75 × 3 RGB bytes, so 226 × 75 = 16,950 raw bytes;
    // random bytes barely compress, so each thumbnail stays near that size.
    constexpr std::uint32_t side = 75;
    std::mt19937 random(seed);
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < side; ++y) {
        raw.push_back(0); // no filter
        for (std::uint32_t x = 0; x < side * 3; ++x)
            raw.push_back(static_cast<std::uint8_t>(random()));
    }
    std::vector<std::uint8_t> compressed(compressBound(static_cast<uLong>(raw.size())));
    uLongf length = compressed.size();
    compress(compressed.data(), &length, raw.data(), static_cast<uLong>(raw.size()));
    compressed.resize(length);

    std::vector<std::uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // Width and height 75 as big-endian 32-bit values, bit depth 8, colour type 2 (truecolour),
    // then compression, filter and interlace methods 0.
    std::vector<std::uint8_t> header { 0, 0, 0, side, 0, 0, 0, side, 8, 2, 0, 0, 0 }; // 8-bit RGB
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

std::shared_ptr<Feed> feedWithThumbnails(size_t entries)
{
    auto source = generateNewsFeed(entries);
    auto feed = parseFeedBody({ reinterpret_cast<const std::uint8_t*>(source.data()), source.size() });
    std::uint32_t seed = 1;
    for (auto& entry : feed->entries())
        entry->setThumbnailImage(Image::imageWithData(thumbnailPNG(seed++)));
    return feed;
}

void silenceLog()
{
    // Dropping every message keeps logging cost and output out of the timings.
    setLogHook([](const std::string&) {});
}

} // namespace kw::bench
