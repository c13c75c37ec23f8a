#pragma once

#include "feed/model/Feed.h"
#include "feed/parse/ParseProgress.h"

#include <cstdint>
#include <libxml/tree.h>
#include <memory>
#include <span>
#include <string>

namespace kw {

// The libxml2 steps of parseFeedBody (FeedDecoding.h), inside the feed engine and for its tests.
namespace feedDecoding {

struct ParsedDocument {
    xmlDocPtr document = nullptr;
    // The encoding the body was finally parsed with.
    std::string encoding;
};

// The body parsed with the encoding the app's rules choose. The caller frees the document. A NUL
// byte, which would end libxml2's reading of the document there, is dropped unless the body is in
// UTF-16 (where every ASCII character holds one). With a
// `storyLimit` above 0, the RSS items or Atom entries after that many, which the parsers would not
// read, are left out of the tree; the parsers make the same feed from it as from the whole tree.
ParsedDocument parseDocument(std::span<const std::uint8_t> body, int storyLimit = 0);

// libxml2 with the document's own declaration overridden by `encoding`, in recovery mode with
// warnings and errors silenced, no network and no entity substitution. Nothing for an empty body.
// The document's _private field holds the body's size (see feedFromDocument).
// `storyLimit` as for parseDocument.
xmlDocPtr parseWithEncoding(std::span<const std::uint8_t> body, const char* encoding, int storyLimit = 0);

// The Atom parser for a root element named feed, the RSS/RDF parser for any other; a feed without
// entries when there is no document. The document's entities expand by at most
// xml::entityBudgetFor(the size of the body it was parsed from) in all.
std::shared_ptr<Feed> feedFromDocument(xmlDocPtr document, ParseProgress* progress = nullptr);

} // namespace feedDecoding

} // namespace kw
