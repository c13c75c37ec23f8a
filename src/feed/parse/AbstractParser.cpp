#include "feed/parse/AbstractParser.h"

#include "feed/parse/XMLNode.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"

namespace kw {

AbstractParser::AbstractParser(xmlDocPtr document, ParseProgress* object)
    : m_doc(document)
    , m_object(object)
{
}

std::shared_ptr<Link> AbstractParser::storeLinks(const xmlNode* element, LinkList& list)
{
    auto type = xml::attribute(element, "type");
    auto title = xml::attribute(element, "title");
    auto rel = xml::attribute(element, "rel");
    auto href = xml::attribute(element, "href");
    auto url = xml::attribute(element, "url");

    std::optional<std::string> target = href ? href : url ? url : xml::text(element);
    // An element that names no target at all makes no link.
    if (!target)
        return nullptr;
    if (!target->starts_with("http")) {
        // Relative: completed with the feed's host when there is one, else kept as written.
        if (auto host = m_feed->host())
            target = *host + *target;
    }
    auto link = Link::create(target, rel, type, title);
    if (rel == "alternate")
        list.insert(list.begin(), link);
    else
        list.push_back(link);
    // Channel links often come padded with the document's indentation.
    if (!m_feed->host()) {
        if (auto name = hostOfURL(trimASCIIWhitespace(*target)))
            m_feed->setHost("http://" + *name);
    }
    return link;
}

void AbstractParser::addObjectWithEntry(std::shared_ptr<Entry> entry)
{
    m_normaliser.normalise(*entry, FeedContext::of(*m_feed));
    // Into the feed, and tell the screen.
    m_feed->addEntry(std::move(entry));
    if (m_object)
        m_object->feedParserIncrementProcessingProgress();
}

} // namespace kw
