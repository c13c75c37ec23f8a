/*
 * Parses an Atom document into a feed. The root's link children go through storeLinks(), which
 * also gives the feed its host; this happens before any entry is read, because
 * addObjectWithEntry() normalises each entry against the feed as it is at that moment. Entries are
 * then taken through the Atom namespace and each one's children are copied into a raw Entry. Both
 * the link walk and the entry count are capped by m_maxEntries.
 */
#include "feed/parse/ATOMParser.h"

#include "feed/text/FeedText.h"
#include "feed/parse/XMLNode.h"


#include <algorithm>
#include <vector>

namespace kw {

ATOMParser::ATOMParser(xmlDocPtr document, ParseProgress* object)
    : AbstractParser(document, object)
{
}

std::shared_ptr<Feed> ATOMParser::parse()
{
    m_feed = Feed::create();
    // A missing document or root yields an empty feed, not a null pointer.
    const xmlNode* root = m_doc ? xmlDocGetRootElement(m_doc) : nullptr;
    if (!root)
        return m_feed;

    LinkList links;
    int looked = 0;
    // `looked` counts every element child, not only links, so only links among the first
    // m_maxEntries children are kept.
    for (const xmlNode* child = xml::firstElementChild(root); child && looked < m_maxEntries; child = xml::nextElementSibling(child), ++looked) {
        if (xml::isNamed(child, "link"))
            storeLinks(child, links);
    }
    m_feed->setLinks(std::move(links));

    std::vector<xmlNode*> entries = xml::selectElements(m_doc, "./atom:feed/atom:entry", "atom", atomNamespace);
    // A negative m_maxEntries clamps to 0 entries instead of wrapping to a huge size_t.
    size_t count = std::min(entries.size(), static_cast<size_t>(std::max(m_maxEntries, 0)));
    for (size_t i = 0; i < count; ++i)
        readEntry(entries[i]);
    return m_feed;
}

void ATOMParser::readEntry(const xmlNode* element)
{
    auto entry = Entry::create();
    LinkList links;
    for (const xmlNode* child = xml::firstElementChild(element); child; child = xml::nextElementSibling(child)) {
        // Every child is offered to the geo parser first, whatever its name.
        m_geoParser.parseGeoWithEntry(*entry, child);

        // Within an entry, children are matched by local name in any namespace.
        std::string_view name = xml::localName(child);
        if (name == "title") {
            entry->setTitle(xml::text(child));
        } else if (name == "content") {
            // Text content comes padded with the document's indentation; xhtml content has no
            // text of its own (only line breaks around its div), so it is kept as markup.
            std::optional<std::string> text = xml::text(child);
            std::string content = text ? trimWhitespaceAndNewlines(*text) : std::string();
            entry->setContent(content.empty() ? xml::markup(child) : content);
        } else if (name == "summary") {
            // Unlike content, the summary is kept as written: white space included.
            std::optional<std::string> text = xml::text(child);
            entry->setSummary(text ? *text : xml::markup(child));
        } else if (name == "thumbnail") {
            std::optional<std::string> url = xml::attribute(child, "url");
            // The url attribute wins; otherwise the element's text is the thumbnail address.
            entry->setThumbnail(url ? url : xml::text(child));
        } else if (name == "link") {
            storeLinks(child, links);
        } else if (name == "id") {
            entry->setGuid(xml::text(child));
        } else if (name == "author") {
            // With several name children, the last one sets the author.
            for (const xmlNode* part = xml::firstElementChild(child); part; part = xml::nextElementSibling(part)) {
                if (xml::isNamed(part, "name"))
                    entry->setAuthor(xml::text(part));
            }
        } else if (name == "updated" || name == "published") {
            // Whichever of updated or published comes first in the document is kept.
            if (!entry->updated())
                entry->setUpdated(xml::text(child));
        }
    }
    // Links are set once, after the walk; storeLinks() has already put any "alternate" link first.
    entry->setLinks(links);
    addObjectWithEntry(std::move(entry));
}

} // namespace kw
