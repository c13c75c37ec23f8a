#include "feed/FeedDecoding.h"

#include "feed/ATOMParser.h"
#include "feed/FeedText.h"
#include "feed/RSSParser.h"
#include "feed/XMLNode.h"
#include "platform/foundation/XMLErrors.h"

#include <algorithm>
#include <climits>
#include <libxml/parser.h>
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

xmlDocPtr parseWithEncoding(std::span<const std::uint8_t> body, const char* encoding)
{
    if (body.empty() || body.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    prepareXMLOnThisThread();
    // No XML_PARSE_NOENT (entities stay references, so declared entities cannot be expanded into
    // a bomb), no XML_PARSE_HUGE (libxml2 keeps its limits on depth and text size), no DTD loading.
    return xmlReadMemory(reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()), nullptr, encoding,
                         XML_PARSE_RECOVER | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_NONET);
}

ParsedDocument parseDocument(std::span<const std::uint8_t> body)
{
    std::string declared = declaredEncoding(body);
    if (declared == "UTF-8" || declared == "utf-8") {
        // libxml2 reads a document that declares UTF-8 as UTF-8 by itself; naming the encoding
        // only makes it copy the whole body through a converter first (a tenth of the parse time
        // and the body's size again in memory). Should libxml2 have taken the document for
        // something else, read it again with the encoding named.
        xmlDocPtr document = parseWithEncoding(body, nullptr);
        if (document && (!document->encoding || xmlStrcasecmp(document->encoding, BAD_CAST "UTF-8") == 0))
            return { document, "UTF-8" };
        if (document)
            xmlFreeDoc(document);
        return { parseWithEncoding(body, "UTF-8"), "UTF-8" };
    }
    std::string lower = declared;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "iso-8859-1")
        return { parseWithEncoding(body, "ISO-8859-1"), "ISO-8859-1" };

    const char* encoding = declaresWindows1256(body) ? "windows-1256" : "UTF-8";
    xmlDocPtr document = parseWithEncoding(body, encoding);
    // Feeds that said nothing useful about themselves: try the encodings they usually turn out
    // to be in, keeping the last attempt whatever it holds.
    for (const char* fallback : { "ISO-8859-1", "UTF-16", "US-ASCII" }) {
        if (hasChildNode(document))
            break;
        if (document)
            xmlFreeDoc(document);
        document = parseWithEncoding(body, fallback);
        encoding = fallback;
    }
    return { document, encoding };
}

} // namespace feedDecoding

std::shared_ptr<Feed> parseFeedBody(std::span<const std::uint8_t> body, ParseProgress* progress)
{
    auto parsed = feedDecoding::parseDocument(body);
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(parsed.document, xmlFreeDoc);
    std::shared_ptr<Feed> feed;
    xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (root && xml::localName(root) == "feed")
        feed = ATOMParser(document.get(), progress).parse();
    else if (document)
        feed = RSSParser(document.get(), progress).parse();
    return feed ? feed : Feed::create();
}

} // namespace kw
