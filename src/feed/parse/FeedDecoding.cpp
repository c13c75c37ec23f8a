#include "feed/parse/FeedDecoding.h"
#include "feed/parse/FeedDocument.h"

#include "feed/parse/ATOMParser.h"
#include "feed/text/FeedText.h"
#include "feed/parse/RSSParser.h"
#include "feed/parse/XMLNode.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/XMLErrors.h"

#include <algorithm>
#include <climits>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <memory>
#include <unicode/regex.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace kw {

namespace feedDecoding {

namespace {

// Compiled once per thread: feeds are decoded on two feed-queue workers at once.
icu::RegexMatcher* declarationMatcher()
{
    thread_local std::unique_ptr<icu::RegexMatcher> matcher = []() -> std::unique_ptr<icu::RegexMatcher> {
        UErrorCode status = U_ZERO_ERROR;
        auto created = std::make_unique<icu::RegexMatcher>(icu::UnicodeString(R"(<?xml.*?encoding=["'](.*?)["'])", -1, US_INV), 0, status);
        if (U_FAILURE(status))
            return nullptr;
        return created;
    }();
    return matcher.get();
}

bool hasChildNode(xmlDocPtr document)
{
    return document && document->children;
}

// True when the body, read as windows-1256, declares that encoding in double quotes.
bool declaresWindows1256(std::span<const std::uint8_t> body)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-1256", &status);
    if (U_FAILURE(status))
        return false;
    // Stop at the first byte the code page lacks rather than guess: then it is not windows-1256.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    icu::UnicodeString text;
    if (body.size() <= static_cast<size_t>(INT32_MAX)) {
        const char* source = reinterpret_cast<const char*>(body.data());
        int32_t length = static_cast<int32_t>(body.size());
        int32_t capacity = length + 1;
        UChar* target = text.getBuffer(capacity);
        int32_t written = target ? ucnv_toUChars(converter, target, capacity, source, length, &status) : 0;
        text.releaseBuffer(U_SUCCESS(status) ? written : 0);
    } else {
        status = U_BUFFER_OVERFLOW_ERROR;
    }
    ucnv_close(converter);
    if (U_FAILURE(status))
        return false;
    return text.toLower().indexOf(icu::UnicodeString(R"(encoding="windows-1256")", -1, US_INV)) >= 0;
}

// Builds the document as libxml2's own tree builder does, except for the stories a parser will
// never read. A feed of thousands of items would otherwise become a tree many times its size when
// only the first `limit` are turned into entries. What is left out, and why the parsers cannot
// tell:
// - RSS: `item` elements without a namespace, children of a `channel` child of the root, from the
//   (limit+1)-th such `item` in document order on. The RSS parser reads the first `limit` of
//   `.//item`, and every one of those starts before any left out; nothing else it reads holds a
//   channel's items. Root children are always kept, so its walk over them sees the same ones;
//   RSS 1.0 items live in a namespace and are all kept.
// - Atom: `entry` children of an Atom `feed` root from the (limit+1)-th on. The Atom parser reads
//   the first `limit` entries, and its walk over the root's children stops before the first left
//   out.
// The content of a left-out element never reaches the tree, but the builder's stack gets an entry
// for each of its elements, so libxml2's recovery from a broken start tag (which pops that stack
// itself) unwinds the same way as with the full tree. Where we are is read from libxml2's own
// element stack, which stays right whatever a broken document does.
class StorySkipper {
public:
    StorySkipper(xmlParserCtxtPtr context, int limit)
        : m_context(context)
        , m_limit(limit)
        , m_builder(*context->sax)
    {
        if (limit <= 0)
            return;
        context->_private = this;
        xmlSAXHandler* sax = context->sax;
        sax->startElementNs = startElement;
        sax->endElementNs = endElement;
        sax->characters = characters;
        sax->ignorableWhitespace = ignorableWhitespace;
        sax->cdataBlock = cdataBlock;
        sax->reference = reference;
        sax->comment = comment;
        sax->processingInstruction = processingInstruction;
    }

private:
    static StorySkipper* of(void* context) { return static_cast<StorySkipper*>(static_cast<xmlParserCtxtPtr>(context)->_private); }

    // True while inside a left-out element. libxml2 also runs these callbacks for the contents of
    // entities declared in the document, on a context of its own; those are built as usual.
    bool skipping(void* context)
    {
        if (context != m_context)
            return false;
        if (m_skippedLevel >= 0 && m_context->nameNr <= m_skippedLevel)
            m_skippedLevel = -1; // the left-out element has ended, with or without an end tag
        return m_skippedLevel >= 0;
    }

    bool leavesOut(const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
    {
        int level = m_context->nameNr; // the new element's, before libxml2 pushes it
        if (level == 0) {
            m_atom = xmlStrEqual(localName, BAD_CAST "feed") && xmlStrEqual(uri, BAD_CAST ATOMParser::atomNamespace);
            return false;
        }
        if (m_atom) {
            if (level != 1 || !xmlStrEqual(localName, BAD_CAST "entry") || !xmlStrEqual(uri, BAD_CAST ATOMParser::atomNamespace))
                return false;
            return ++m_stories > m_limit;
        }
        if (uri || prefix || !xmlStrEqual(localName, BAD_CAST "item"))
            return false;
        ++m_stories; // every `.//item` counts, wherever it is, for the parser's order
        const xmlNode* parent = m_context->node;
        return level == 2 && m_stories > m_limit && parent && parent->type == XML_ELEMENT_NODE && !parent->ns
            && xmlStrEqual(parent->name, BAD_CAST "channel");
    }

    static void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
                             const xmlChar** namespaces, int attributeCount, int defaultedCount, const xmlChar** attributes)
    {
        StorySkipper* self = of(context);
        if (context == self->m_context) {
            if (self->skipping(context)) {
                nodePush(self->m_context, self->m_context->node);
                return;
            }
            if (self->leavesOut(localName, prefix, uri)) {
                self->m_skippedLevel = self->m_context->nameNr;
                nodePush(self->m_context, self->m_context->node);
                return;
            }
        }
        self->m_builder.startElementNs(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount, attributes);
    }

    static void endElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
    {
        StorySkipper* self = of(context);
        if (self->skipping(context)) {
            nodePop(self->m_context);
            if (self->m_context->nameNr == self->m_skippedLevel + 1)
                self->m_skippedLevel = -1;
            return;
        }
        self->m_builder.endElementNs(context, localName, prefix, uri);
    }

    static void characters(void* context, const xmlChar* text, int length)
    {
        if (!of(context)->skipping(context) && of(context)->m_builder.characters)
            of(context)->m_builder.characters(context, text, length);
    }
    static void ignorableWhitespace(void* context, const xmlChar* text, int length)
    {
        if (!of(context)->skipping(context) && of(context)->m_builder.ignorableWhitespace)
            of(context)->m_builder.ignorableWhitespace(context, text, length);
    }
    static void cdataBlock(void* context, const xmlChar* text, int length)
    {
        if (!of(context)->skipping(context) && of(context)->m_builder.cdataBlock)
            of(context)->m_builder.cdataBlock(context, text, length);
    }
    static void reference(void* context, const xmlChar* name)
    {
        if (!of(context)->skipping(context) && of(context)->m_builder.reference)
            of(context)->m_builder.reference(context, name);
    }
    static void comment(void* context, const xmlChar* text)
    {
        if (!of(context)->skipping(context) && of(context)->m_builder.comment)
            of(context)->m_builder.comment(context, text);
    }
    static void processingInstruction(void* context, const xmlChar* target, const xmlChar* data)
    {
        if (!of(context)->skipping(context) && of(context)->m_builder.processingInstruction)
            of(context)->m_builder.processingInstruction(context, target, data);
    }

    xmlParserCtxtPtr m_context;
    int m_limit;
    xmlSAXHandler m_builder; // libxml2's tree builder, which does the work for whatever is kept
    bool m_atom = false;
    int m_stories = 0;
    int m_skippedLevel = -1; // the level of the element being left out, -1 when none
};

} // namespace

std::string declaredEncoding(std::span<const std::uint8_t> body)
{
    auto head = body.first(std::min<size_t>(body.size(), 75));
    if (!isValidUTF8(std::string_view(reinterpret_cast<const char*>(head.data()), head.size())))
        return {};
    std::string text;
    for (std::uint8_t c : head) {
        if (c != '\r' && c != '\n')
            text += static_cast<char>(c);
    }
    icu::RegexMatcher* matcher = declarationMatcher();
    if (!matcher)
        return {};
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    matcher->reset(input);
    UErrorCode status = U_ZERO_ERROR;
    std::string encoding;
    if (matcher->find(status) && U_SUCCESS(status))
        matcher->group(1, status).toUTF8String(encoding);
    // Don't leave the matcher pointing into the local text.
    static const icu::UnicodeString nothing;
    matcher->reset(nothing);
    return U_SUCCESS(status) ? encoding : std::string();
}

xmlDocPtr parseWithEncoding(std::span<const std::uint8_t> body, const char* encoding, int storyLimit)
{
    if (body.empty() || body.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    prepareXMLOnThisThread();
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return nullptr;
    StorySkipper skipper(context, storyLimit);
    // No XML_PARSE_NOENT (entities stay references, so declared entities cannot be expanded into
    // a bomb), no XML_PARSE_HUGE (libxml2 keeps its limits on depth and text size), no DTD loading.
    xmlDocPtr document = xmlCtxtReadMemory(context, reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()), nullptr, encoding,
                                           XML_PARSE_RECOVER | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_NONET);
    xmlFreeParserCtxt(context);
    return document;
}

ParsedDocument parseDocument(std::span<const std::uint8_t> body, int storyLimit)
{
    std::string declared = declaredEncoding(body);
    if (declared == "UTF-8" || declared == "utf-8") {
        // libxml2 reads a document that declares UTF-8 as UTF-8 by itself; naming the encoding
        // only makes it copy the whole body through a converter first (a tenth of the parse time
        // and the body's size again in memory). Should libxml2 have taken the document for
        // something else, read it again with the encoding named.
        xmlDocPtr document = parseWithEncoding(body, nullptr, storyLimit);
        if (document && (!document->encoding || xmlStrcasecmp(document->encoding, BAD_CAST "UTF-8") == 0))
            return { document, "UTF-8" };
        if (document)
            xmlFreeDoc(document);
        return { parseWithEncoding(body, "UTF-8", storyLimit), "UTF-8" };
    }
    if (equalsIgnoringASCIICase(declared, "iso-8859-1"))
        return { parseWithEncoding(body, "ISO-8859-1", storyLimit), "ISO-8859-1" };

    const char* encoding = declaresWindows1256(body) ? "windows-1256" : "UTF-8";
    xmlDocPtr document = parseWithEncoding(body, encoding, storyLimit);
    // Feeds that said nothing useful about themselves: try the encodings they usually turn out
    // to be in, keeping the last attempt whatever it holds.
    for (const char* fallback : { "ISO-8859-1", "UTF-16", "US-ASCII" }) {
        if (hasChildNode(document))
            break;
        if (document)
            xmlFreeDoc(document);
        document = parseWithEncoding(body, fallback, storyLimit);
        encoding = fallback;
    }
    return { document, encoding };
}

} // namespace feedDecoding

std::shared_ptr<Feed> feedDecoding::feedFromDocument(xmlDocPtr document, ParseProgress* progress)
{
    std::shared_ptr<Feed> feed;
    xmlNode* root = document ? xmlDocGetRootElement(document) : nullptr;
    if (root && xml::localName(root) == "feed")
        feed = ATOMParser(document, progress).parse();
    else if (document)
        feed = RSSParser(document, progress).parse();
    return feed ? feed : Feed::create();
}

bool feedDecoding::isFeedDocumentRoot(std::string_view rootElement)
{
    return rootElement == "rss" || rootElement == "RDF" || rootElement == "feed";
}

std::shared_ptr<Feed> parseFeedBody(std::span<const std::uint8_t> body, ParseProgress* progress, std::optional<std::string>* rootElement)
{
    auto parsed = feedDecoding::parseDocument(body, AbstractParser::maxEntriesDefault);
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(parsed.document, xmlFreeDoc);
    if (rootElement) {
        xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
        *rootElement = root ? std::optional<std::string>(xml::localName(root)) : std::nullopt;
    }
    return feedDecoding::feedFromDocument(document.get(), progress);
}

} // namespace kw
