/*
 * Turns an RSS 2.0 or RDF document into a Feed. parse first sets the feed's host from the root's
 * base attribute. readChannels then stores the channel links and, for a microblog user timeline,
 * takes the user name from the channel title. Each selected item then goes to readItem, which
 * fills a fresh Entry. For RDF, readItem gets the rdf:RDF elements, hands their item children to
 * readRDFItem, which adds one entry each, and drops the rdf:RDF element's own entry. Channel links
 * are stored before any title or item asks isMicroblogFeed, since that question reads the feed's
 * host.
 */
#include "feed/parse/RSSParser.h"

#include "feed/text/FeedText.h"
#include "feed/parse/XMLNode.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"


#include <algorithm>
#include <vector>

namespace kw {

namespace {

// The namespace bound to the rdf prefix for the RSS 1.0 fallback query in parse.
constexpr const char* rdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Feeds put descriptions either as (escaped or CDATA) text or as inline elements; the latter are
// kept as markup so the entry page can still show them.
std::string textOrMarkup(const xmlNode* element)
{
    // Any text or CDATA child makes the text win; only an element with none of either is written
    // out as markup, its own tag included.
    if (std::optional<std::string> text = xml::text(element))
        return *text;
    return xml::markup(element);
}

// Author elements come indented over several lines by some feed generators.
std::string cleanedAuthor(const std::optional<std::string>& text)
{
    // Drops CR, LF and tab, then trims the ends, so "\n  A. Writer\n" gives "A. Writer"; a missing
    // text gives an empty string.
    std::string flat;
    if (text) {
        flat.reserve(text->size());
        std::copy_if(text->begin(), text->end(), std::back_inserter(flat), [](char c) { return c != '\r' && c != '\n' && c != '\t'; });
    }
    return trimWhitespaceAndNewlines(flat);
}

// Blog platforms that know nothing of RSS put their author as a person element.
void readAuthor(Entry& entry, const xmlNode* author)
{
    std::string name = cleanedAuthor(xml::text(author));
    if (!name.empty()) {
        entry.setAuthor(std::move(name));
        return;
    }
    // Only reached when the element has no usable text of its own. nickName always overwrites,
    // while displayName only fills an empty author, so nickName wins whichever comes first.
    for (const xmlNode* child = xml::firstElementChild(author); child; child = xml::nextElementSibling(child)) {
        if (xml::isNamed(child, "nickName"))
            entry.setAuthor(xml::text(child));
        else if (xml::isNamed(child, "displayName") && !entry.author())
            entry.setAuthor(xml::text(child));
    }
}

std::optional<std::string> thumbnailOf(const xmlNode* element)
{
    // A present but empty url attribute still wins over the element text, since attribute returns
    // an empty string for it.
    if (std::optional<std::string> url = xml::attribute(element, "url"))
        return url;
    return xml::text(element);
}

} // namespace

RSSParser::RSSParser(xmlDocPtr document, ParseProgress* object)
    : AbstractParser(document, object)
{
}

bool RSSParser::isMicroblogFeed() const
{
    std::optional<std::string> host = m_feed->host();
    return host && host->find(std::string("//") + microblog::host) != std::string::npos;
}

std::shared_ptr<Feed> RSSParser::parse()
{
    m_feed = Feed::create();
    // With no document there is no root; attribute then gives nothing and an empty feed is
    // returned below.
    const xmlNode* root = m_doc ? xmlDocGetRootElement(m_doc) : nullptr;

    std::optional<std::string> base = xml::attribute(root, "base");
    KW_LOG("attribute for name is %@", base);
    // The base becomes the origin of the feed's story pages: only a web address can be one. Any
    // other (file:///, javascript:) is ignored, and the first link gives the feed its host.
    if (base && isWebURL(trimASCIIWhitespace(*base)))
        m_feed->setHost(std::string(trimASCIIWhitespace(*base)));
    else if (base)
        KW_LOG("not a web address, the feed's base is ignored: %@", base->substr(0, 200));
    if (!root)
        return m_feed;

    std::optional<std::string> userName = readChannels(root);

    bool isRDF = false;
    // RSS 2.0 items are looked for at any depth; only when there are none is the document read as
    // RDF.
    std::vector<xmlNode*> items = xml::selectElements(m_doc, ".//item");
    if (items.empty()) {
        isRDF = true;
        items = xml::selectElements(m_doc, ".//rdf:RDF", "rdf", rdfNamespace);
    }
    // For RDF the limit counts rdf:RDF elements; every item inside them is read.
    size_t count = std::min(items.size(), static_cast<size_t>(std::max(m_maxEntries, 0)));
    // m_maxEntries caps the entries, and a negative cap reads none. With 50 items and a cap of 20,
    // only the first 20 in document order are read.
    for (size_t i = 0; i < count; ++i)
        readItem(items[i], isRDF, userName);

    return m_feed;
}

std::optional<std::string> RSSParser::readChannels(const xmlNode* root)
{
    std::optional<std::string> userName;
    LinkList links;
    int looked = 0;
    // Channels are looked for among the root's direct children, and the number of children looked
    // at is capped by m_maxEntries as well.
    for (const xmlNode* child = xml::firstElementChild(root); child && looked < m_maxEntries; child = xml::nextElementSibling(child), ++looked) {
        if (!xml::isNamed(child, "channel"))
            continue;
        for (const xmlNode* link = xml::firstElementChild(child); link; link = xml::nextElementSibling(link)) {
            if (xml::isNamed(link, "link"))
                storeLinks(link, links);
        }
        // The links have set the host by now, which tells whether this is a user timeline; its
        // title reads "<service> / <user>".
        for (const xmlNode* title = xml::firstElementChild(child); title; title = xml::nextElementSibling(title)) {
            if (!xml::isNamed(title, "title") || !isMicroblogFeed())
                continue;
            std::optional<std::string> text = xml::text(title);
            if (!text)
                continue;
            // "Service / someone" gives "someone". With a second separator, as in "Service /
            // someone / more", only "someone" is kept. A later channel title overwrites an earlier
            // one.
            size_t separator = text->find(" / ");
            if (separator == std::string::npos)
                continue;
            size_t start = separator + 3;
            userName = text->substr(start, text->find(" / ", start) - start);
        }
    }
    m_feed->setLinks(std::move(links));
    return userName;
}

void RSSParser::readItem(const xmlNode* item, bool isRDF, const std::optional<std::string>& userName)
{
    auto entry = Entry::create();
    LinkList links;
    // Each child is offered to the geo parser first, whatever its name, so geo elements need no
    // branch of their own here.
    for (const xmlNode* child = xml::firstElementChild(item); child; child = xml::nextElementSibling(child)) {
        m_geoParser.parseGeoWithEntry(*entry, child);

        std::string_view name = xml::localName(child);
        std::string_view prefix = xml::prefix(child);
        if (name == "item") {
            if (isRDF)
                readRDFItem(child);
        } else if (name == "title") {
            // The first title and the first pubDate or date win. An unprefixed description,
            // encoded, thumbnail and guid each keep the last one seen.
            if (!entry->title())
                entry->setTitle(xml::text(child));
        } else if (name == "description" && prefix.empty()) {
            entry->setSummary(textOrMarkup(child));
        } else if (name == "description" && prefix == "media") {
            entry->setMediaSummary(xml::text(child));
        } else if (name == "encoded") {
            entry->setContent(textOrMarkup(child));
        } else if (name == "thumbnail") {
            entry->setThumbnail(thumbnailOf(child));
        } else if (name == "content" || name == "url" || name == "link" || name == "enclosure") {
            std::shared_ptr<Link> link = storeLinks(child, links);
            if (name == "content" && link)
                entry->setMediaContentURL(link->href());
        } else if (name == "guid") {
            entry->setGuid(xml::text(child));
        } else if (name == "author") {
            if (!entry->author())
                readAuthor(*entry, child);
        } else if (name == "creator") {
            if (!entry->author())
                entry->setAuthor(xml::text(child));
        } else if (name == "pubDate" || name == "date") {
            if (!entry->updated())
                entry->setUpdated(xml::text(child));
        }
    }
    // Links are set only once every child has been read, in the order storeLinks collected them.
    entry->setLinks(links);

    // On a user timeline, the channel's user name replaces any author the item named.
    if (isMicroblogFeed() && userName)
        entry->setAuthor(userName);
    // The rdf:RDF element itself is no story; its items were added as they were read.
    if (!isRDF)
        addObjectWithEntry(std::move(entry));
}

void RSSParser::readRDFItem(const xmlNode* item)
{
    // Unlike readItem, title and creator keep the last one seen, and geo elements, guid and
    // thumbnails are not read.
    auto entry = Entry::create();
    LinkList links;
    for (const xmlNode* child = xml::firstElementChild(item); child; child = xml::nextElementSibling(child)) {
        if (xml::isNamed(child, "description"))
            entry->setSummary(textOrMarkup(child));
        else if (xml::isNamed(child, "encoded"))
            entry->setContent(textOrMarkup(child));
        else if (xml::isNamed(child, "link"))
            storeLinks(child, links);
        else if (xml::isNamed(child, "title"))
            entry->setTitle(xml::text(child));
        else if (xml::isNamed(child, "date")) {
            if (!entry->updated())
                entry->setUpdated(xml::text(child));
        } else if (xml::isNamed(child, "creator"))
            entry->setAuthor(xml::text(child));
    }
    entry->setLinks(links);
    addObjectWithEntry(std::move(entry));
}

} // namespace kw
