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
    // Channel links often come padded with the document's indentation.
    std::string_view trimmed = trimASCIIWhitespace(*target);
    if (!schemeOfURL(trimmed)) {
        // Relative: resolved against the feed's host as a page resolves a link (so the host's
        // port stays and "a.html" does not run into the host name), else kept as written.
        if (auto host = m_feed->host()) {
            if (auto resolved = resolveWebURL(*host, trimmed))
                target = std::move(resolved);
        }
    }
    auto link = Link::create(target, rel, type, title);
    if (rel == "alternate")
        list.insert(list.begin(), link);
    else
        list.push_back(link);
    // The first link with a host gives the feed its host: the web site's scheme, host and port,
    // which entry pages take as their base. Other schemes (feed://) stand for the web site.
    if (!m_feed->host()) {
        trimmed = trimASCIIWhitespace(*target);
        if (auto origin = webOriginOfURL(trimmed))
            m_feed->setHost(std::move(origin));
        else if (auto name = hostOfURL(trimmed))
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
