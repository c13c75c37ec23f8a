#pragma once

#include "feed/model/Feed.h"
#include "feed/parse/ParseProgress.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kw {

// From a downloaded body to a feed: works out the character encoding with the app's rules, parses
// the XML with libxml2 and runs the RSS/RDF or the Atom parser. Always gives a feed; a body that is
// empty or not XML gives one without entries. Runs on the calling thread. `rootElement`, when
// given, receives the local name of the document's root element, or nothing when the body gave no
// document: what a tool needs to say why a feed came out empty.
std::shared_ptr<Feed> parseFeedBody(std::span<const std::uint8_t> body, ParseProgress* progress = nullptr,
                                    std::optional<std::string>* rootElement = nullptr);

// The steps of parseFeedBody, for tests and tools (the libxml2 ones are in FeedDocument.h).
namespace feedDecoding {

// The encoding named by the XML declaration within the first 75 bytes; empty when none is found.
std::string declaredEncoding(std::span<const std::uint8_t> body);

// True for the roots of the documents the parsers are made for: "rss", "RDF" (RSS 1.0) and "feed"
// (Atom). The RSS/RDF parser reads any other root too, and rarely finds an entry there.
bool isFeedDocumentRoot(std::string_view rootElement);

} // namespace feedDecoding

} // namespace kw
