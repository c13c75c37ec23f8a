#pragma once

#include "feed/model/Feed.h"
#include "feed/parse/Normaliser.h"
#include "feed/parse/ParseProgress.h"

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw {

// The base of the RSS/RDF and Atom parsers. Subclasses walk their document and copy element texts
// into raw entries and store links through storeLinks(); addObjectWithEntry() has the Normaliser
// make each entry look like every other whatever the format, and adds it to the feed.
//
// A parse runs on one thread and owns its feed until parse() returns.
class AbstractParser {
public:
    // `document` stays owned by the caller and must outlive the parser. `object` (may be null)
    // hears of every entry added.
    AbstractParser(xmlDocPtr document, ParseProgress* object);
    virtual ~AbstractParser() = default;
    AbstractParser(const AbstractParser&) = delete;
    AbstractParser& operator=(const AbstractParser&) = delete;

    // The new feed; the base parser reads nothing and returns none.
    virtual std::shared_ptr<Feed> parse() { return nullptr; }

    // Makes a link from an element describing one (href or url attribute, else its text; relative
    // targets completed with the feed's host), puts it in `list` (rel "alternate" first) and gives
    // the feed its host from it when it has none yet. Nothing for an element without any target.
    std::shared_ptr<Link> storeLinks(const xmlNode* element, LinkList& list);

    // Normalises a raw entry for the feed as it is now, appends it to the feed and reports progress.
    void addObjectWithEntry(std::shared_ptr<Entry> entry);

    static constexpr int maxEntriesDefault = 100;

    const std::shared_ptr<Feed>& feed() const { return m_feed; }

protected:
    xmlDocPtr m_doc = nullptr;
    ParseProgress* m_object = nullptr;
    std::shared_ptr<Feed> m_feed;
    Normaliser m_normaliser;
    int m_maxEntries = maxEntriesDefault;
};

} // namespace kw
