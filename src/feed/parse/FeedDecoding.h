#pragma once

#include "feed/parse/AbstractParser.h"
#include "feed/model/Feed.h"

#include <cstdint>
#include <libxml/tree.h>
#include <memory>
#include <span>
#include <string>

namespace kw {

// From a downloaded body to a feed: works out the character encoding with the app's rules, parses
// the XML with libxml2 and runs the RSS/RDF or the Atom parser. Always gives a feed; a body that is
// empty or not XML gives one without entries. Runs on the calling thread.
std::shared_ptr<Feed> parseFeedBody(std::span<const std::uint8_t> body, ParseProgress* progress = nullptr);

// The steps of parseFeedBody, for tests and tools.
namespace feedDecoding {

// The encoding named by the XML declaration within the first 75 bytes; empty when none is found.
std::string declaredEncoding(std::span<const std::uint8_t> body);

struct ParsedDocument {
    xmlDocPtr document = nullptr;
    // The encoding the body was finally parsed with.
    std::string encoding;
};

// The body parsed with the encoding the app's rules choose. The caller frees the document. With a
// `storyLimit` above 0, the RSS items or Atom entries after that many, which the parsers would not
// read, are left out of the tree; the parsers make the same feed from it as from the whole tree.
ParsedDocument parseDocument(std::span<const std::uint8_t> body, int storyLimit = 0);

// libxml2 with the document's own declaration overridden by `encoding`, in recovery mode with
// warnings and errors silenced, no network and no entity substitution. Nothing for an empty body.
// `storyLimit` as for parseDocument.
xmlDocPtr parseWithEncoding(std::span<const std::uint8_t> body, const char* encoding, int storyLimit = 0);

// The Atom parser for a root element named feed, the RSS/RDF parser for any other; a feed without
// entries when there is no document.
std::shared_ptr<Feed> feedFromDocument(xmlDocPtr document, ParseProgress* progress = nullptr);

} // namespace feedDecoding

} // namespace kw
