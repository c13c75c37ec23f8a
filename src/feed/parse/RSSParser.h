#pragma once

#include "feed/parse/AbstractParser.h"
#include "feed/parse/GeoParser.h"

#include <optional>
#include <string>

namespace kw {

// Reads every document whose root is not an Atom feed: RSS 2.0 (items anywhere below the root, in
// no namespace) and RSS 1.0 / RDF (items inside rdf:RDF). Elements are matched by local name, so
// the many namespaces feeds borrow (dc:, media:, content:, geo:) need no registration.
class RSSParser : public AbstractParser {
public:
    RSSParser(xmlDocPtr document, ParseProgress* object);

    std::shared_ptr<Feed> parse() override;

private:
    // Stores the channel links in the feed and returns the microblog user name from the channel
    // title, when the feed is a user timeline.
    std::optional<std::string> readChannels(const xmlNode* root);
    // One RSS 2.0 item, or for RDF the rdf:RDF element, whose item children become the entries.
    void readItem(const xmlNode* item, bool isRDF, const std::optional<std::string>& userName);
    void readRDFItem(const xmlNode* item);
    bool isMicroblogFeed() const;

    GeoParser m_geoParser;
};

} // namespace kw
