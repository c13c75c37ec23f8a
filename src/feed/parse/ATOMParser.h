#pragma once

#include "feed/parse/AbstractParser.h"
#include "feed/parse/GeoParser.h"

namespace kw {

// Reads Atom 1.0 documents (root element named feed). Entries are looked up in the Atom namespace;
// the feed-level links are taken by local name whatever their namespace.
class ATOMParser : public AbstractParser {
public:
    static constexpr const char* atomNamespace = "http://www.w3.org/2005/Atom";

    ATOMParser(xmlDocPtr document, ParseProgress* object);

    std::shared_ptr<Feed> parse() override;

private:
    void readEntry(const xmlNode* element);

    GeoParser m_geoParser;
};

} // namespace kw
