#pragma once

#include "feed/model/Feed.h"

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw {

// Told once per entry a parse adds: the feed screen shows processing progress with it.
class ParseProgress {
public:
    virtual ~ParseProgress() = default;
    virtual void feedParserIncrementProcessingProgress() = 0;
};

// The base of the RSS/RDF and Atom parsers. Subclasses walk their document and copy element texts
// into raw entries; everything that makes entries look alike whatever the format (links completed
// with the feed's host, thumbnails, microblog entries, clean titles, plain descriptions, guids,
// display dates) happens here, in addObjectWithEntry().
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

    // The date text rewritten in the display form "EEE, d MMM yyyy h:mm:ss a" when it reads with
    // `pattern` in the current locale and time zone; nothing otherwise.
    std::optional<std::string> formatDate(const std::string& text, const std::string& pattern);

    // Normalises a raw entry, appends it to the feed and reports progress.
    void addObjectWithEntry(std::shared_ptr<Entry> entry);

    static constexpr int maxEntriesDefault = 100;

    const std::shared_ptr<Feed>& feed() const { return m_feed; }

protected:
    xmlDocPtr m_doc = nullptr;
    ParseProgress* m_object = nullptr;
    std::shared_ptr<Feed> m_feed;
    std::vector<std::string> m_dateFormatArray { "EEE, d MMM yyyy HH:mm:ss", "yyyy-MM-dd'T'HH:mm:ssz", "yyyy-MM-dd'T'HH:mm:SS" };
    int m_maxEntries = maxEntriesDefault;
};

// The microblogging service whose search and user-timeline feeds get special entries.
namespace microblog {
constexpr const char* searchHost = "search.twitter.com";
constexpr const char* host = "twitter.com";
} // namespace microblog

} // namespace kw
