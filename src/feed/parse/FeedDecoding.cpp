#include "feed/parse/FeedDecoding.h"
#include "feed/parse/FeedDocument.h"

#include "feed/parse/ATOMParser.h"
#include "feed/text/FeedText.h"
#include "feed/parse/RSSParser.h"
#include "feed/parse/XMLNode.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/XMLErrors.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <memory>
#include <optional>
#include <string_view>
#include <unicode/regex.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <vector>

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
        // It reads 75 bytes at most, which no backtracking makes slow; the limit (in ICU's steps
        // of about a millisecond) is there should the input ever grow.
        created->setTimeLimit(100, status);
        return created;
    }();
    return matcher.get();
}

bool hasChildNode(xmlDocPtr document)
{
    return document && document->children;
}

// More attributes on one element than any feed has. libxml2 (2.9) checks every attribute of a
// start tag against all the ones before it, which takes minutes for a tag of 100 000.
constexpr size_t maxAttributesPerElement = 1000;

// Where the markup construct starting at `at` (a "<") ends: just after its closing ">" or "-->" and
// the like; the body's end when it has none.
size_t endOfMarkup(std::string_view text, size_t at, bool& startTag)
{
    startTag = false;
    auto after = [&](std::string_view close) {
        size_t found = text.find(close, at);
        return found == std::string_view::npos ? text.size() : found + close.size();
    };
    std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--"))
        return after("-->");
    if (rest.starts_with("<![CDATA["))
        return after("]]>");
    if (rest.starts_with("<?"))
        return after("?>");
    if (rest.starts_with("<!")) {
        // A document type declaration: its internal subset in brackets holds ">" of its own.
        int depth = 0;
        char quote = 0;
        for (size_t i = at + 2; i < text.size(); ++i) {
            char c = text[i];
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                return i + 1;
            }
        }
        return text.size();
    }
    // A start tag begins with a name; a "<" before anything else is no tag.
    auto first = rest.size() > 1 ? static_cast<unsigned char>(rest[1]) : 0;
    startTag = std::isalpha(first) || first == '_' || first == ':' || first >= 0x80;
    return at + 1;
}

// The body with every start tag cut to its first maxAttributesPerElement attributes; nothing when
// no tag has more, which is every feed there is. Read as bytes, so for encodings that write
// ASCII as ASCII.
std::optional<std::vector<std::uint8_t>> withAttributesCapped(std::span<const std::uint8_t> body)
{
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    std::optional<std::vector<std::uint8_t>> out;
    size_t copied = 0; // how much of the body is in `out` already
    size_t at = text.find('<');
    while (at != std::string_view::npos && at < text.size()) {
        bool startTag = false;
        size_t next = endOfMarkup(text, at, startTag);
        if (startTag) {
            // Count the attributes up to the tag's end (a "<" ends a broken one, as in libxml2).
            size_t attributes = 0;
            size_t cut = std::string_view::npos; // after the value of the last attribute kept
            char quote = 0;
            size_t i = at + 1;
            for (; i < text.size(); ++i) {
                char c = text[i];
                if (quote) {
                    if (c == quote) {
                        quote = 0;
                        if (attributes == maxAttributesPerElement)
                            cut = i + 1;
                    }
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    ++attributes;
                } else if (c == '>' || c == '<') {
                    break;
                }
            }
            next = i;
            if (attributes > maxAttributesPerElement && cut != std::string_view::npos) {
                if (!out)
                    out.emplace().reserve(body.size());
                out->insert(out->end(), body.begin() + copied, body.begin() + cut);
                // Keep the tag's own end: "/>" of an empty element, ">", or nothing before a "<".
                copied = i > cut && i < text.size() && text[i] == '>' && text[i - 1] == '/' ? i - 1 : i;
            }
        }
        at = text.find('<', next);
    }
    if (out)
        out->insert(out->end(), body.begin() + copied, body.end());
    return out;
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the body starts with a UTF-16 byte order mark, or its start has a NUL in at least
// half of its even or half of its odd bytes: ASCII written in UTF-16 without a mark.
bool looksLikeUTF16(std::span<const std::uint8_t> body)
{
    if (body.size() >= 2 && ((body[0] == 0xFE && body[1] == 0xFF) || (body[0] == 0xFF && body[1] == 0xFE)))
        return true;
    size_t length = std::min<size_t>(body.size(), 64);
    size_t nuls[2] = {};
    for (size_t i = 0; i < length; ++i)
        nuls[i % 2] += body[i] == 0;
    size_t pairs = length / 2;
    return pairs > 0 && (nuls[0] * 2 >= pairs || nuls[1] * 2 >= pairs);
}

// The Unicode forms of more than one byte a code unit, known from the first four bytes as XML's
// own rules tell them: a byte order mark, or "<?" (or "<" and any letter) written in that form.
// Then the body is that form whatever it declares, and the byte-oriented rules below do not apply.
struct WideForm {
    const char* name;  // ICU's converter name, also what the feed reports
    size_t markLength; // the byte order mark's bytes, skipped
};

std::optional<WideForm> wideUnicodeForm(std::span<const std::uint8_t> body)
{
    if (body.size() < 4)
        return std::nullopt;
    std::uint8_t a = body[0], b = body[1], c = body[2], d = body[3];
    if (a == 0x00 && b == 0x00 && c == 0xFE && d == 0xFF)
        return WideForm{"UTF-32BE", 4};
    if (a == 0xFF && b == 0xFE && c == 0x00 && d == 0x00)
        return WideForm{"UTF-32LE", 4};
    if (a == 0xFE && b == 0xFF)
        return WideForm{"UTF-16BE", 2};
    if (a == 0xFF && b == 0xFE)
        return WideForm{"UTF-16LE", 2};
    if (a == 0x00 && b == 0x00 && c == 0x00 && d == '<')
        return WideForm{"UTF-32BE", 0};
    if (a == '<' && b == 0x00 && c == 0x00 && d == 0x00)
        return WideForm{"UTF-32LE", 0};
    if (a == 0x00 && b == '<' && c == 0x00 && d != 0x00)
        return WideForm{"UTF-16BE", 0};
    if (a == '<' && b == 0x00 && c != 0x00 && d == 0x00)
        return WideForm{"UTF-16LE", 0};
    return std::nullopt;
}

// The body in UTF-8, from the wide form it is in; a sequence that is not in that form becomes
// U+FFFD, so one bad unit does not lose the stories after it.
std::optional<std::vector<std::uint8_t>> toUTF8(std::span<const std::uint8_t> body, const WideForm& form)
{
    auto units = body.subspan(form.markLength);
    if (units.size() > static_cast<size_t>(INT32_MAX / 2))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(form.name, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    icu::UnicodeString text(reinterpret_cast<const char*>(units.data()), static_cast<int32_t>(units.size()), converter, status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string utf8;
    text.toUTF8String(utf8);
    return std::vector<std::uint8_t>(utf8.begin(), utf8.end());
}

// True when the body, read as windows-1256, declares that encoding in double quotes.
bool declaresWindows1256(std::span<const std::uint8_t> body)
{
    // The code page writes ASCII as ASCII, so a body whose bytes lack the declaration (in any
    // case) cannot hold it as text either; most bodies are answered here, without a decoded copy
    // of twice their size.
    static constexpr std::string_view declaration = R"(encoding="windows-1256")";
    std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
    auto found = std::search(bytes.begin(), bytes.end(), declaration.begin(), declaration.end(),
                             [](char a, char b) { return asciiLower(a) == b; });
    if (found == bytes.end())
        return false;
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
    const int options = XML_PARSE_RECOVER | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_NONET;
    xmlDocPtr document = nullptr;
    if (encoding) {
        // libxml2 2.9 switches a forced encoding only over input it already holds, so a document
        // read with one is handed over as one block.
        document = xmlCtxtReadMemory(context, reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()), nullptr, encoding, options);
    } else {
        // Handed over through a reader rather than as one block: libxml2 copies a block whole
        // before parsing it, which for a body at the download cap would be another 64 MB; from a
        // reader it keeps only the part it has not parsed yet.
        struct BodyReader {
            const std::uint8_t* next;
            size_t left;
        } reader { body.data(), body.size() };
        auto read = [](void* state, char* buffer, int length) -> int {
            auto* from = static_cast<BodyReader*>(state);
            size_t count = std::min(from->left, static_cast<size_t>(std::max(length, 0)));
            std::memcpy(buffer, from->next, count);
            from->next += count;
            from->left -= count;
            return static_cast<int>(count);
        };
        document = xmlCtxtReadIO(context, read, nullptr, &reader, nullptr, nullptr, options);
    }
    xmlFreeParserCtxt(context);
    // libxml2 leaves a document's _private to its application: this one keeps the size the
    // document's entity expansion is measured against.
    if (document)
        document->_private = reinterpret_cast<void*>(static_cast<std::uintptr_t>(body.size()));
    return document;
}

ParsedDocument parseDocument(std::span<const std::uint8_t> original, int storyLimit)
{
    // UTF-16 and UTF-32 are read as what their first bytes say; libxml2 is given the UTF-8 (and
    // told so, over the declaration, which names the wide form the bytes are no longer in).
    if (auto form = wideUnicodeForm(original)) {
        auto utf8 = toUTF8(original, *form);
        if (!utf8)
            return { nullptr, form->name };
        // As in any other body: a NUL (U+0000) is never text and would end libxml2's input, and a
        // tag's countless attributes are cut.
        std::erase(*utf8, std::uint8_t(0));
        if (auto capped = withAttributesCapped(*utf8))
            utf8 = std::move(capped);
        return { parseWithEncoding(*utf8, "UTF-8", storyLimit), form->name };
    }

    // libxml2 takes a NUL byte for the end of its input and, recovering, ends the document there:
    // one bad byte would lose every story after it. Outside UTF-16 a NUL is never text, so it
    // goes; in UTF-16 half the bytes are NULs, and the body is read as it came.
    std::vector<std::uint8_t> withoutNULs;
    std::span<const std::uint8_t> body = original;
    if (!original.empty() && std::memchr(original.data(), 0, original.size()) && !looksLikeUTF16(original)) {
        withoutNULs.reserve(original.size());
        std::copy_if(original.begin(), original.end(), std::back_inserter(withoutNULs), [](std::uint8_t byte) { return byte != 0; });
        body = withoutNULs;
    }

    std::optional<std::vector<std::uint8_t>> capped;
    if (!looksLikeUTF16(body) && (capped = withAttributesCapped(body)))
        body = *capped;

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
        document = parseWithEncoding(std::string_view(fallback) == "UTF-16" ? original : body, fallback, storyLimit);
        encoding = fallback;
    }
    return { document, encoding };
}

} // namespace feedDecoding

std::shared_ptr<Feed> feedDecoding::feedFromDocument(xmlDocPtr document, ParseProgress* progress)
{
    // One budget for every text the parsers read out of this document, in proportion to the body
    // it came from, whichever way it was parsed.
    size_t bodyBytes = document ? static_cast<size_t>(reinterpret_cast<std::uintptr_t>(document->_private)) : 0;
    xml::EntityBudget budget(xml::entityBudgetFor(bodyBytes));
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
