/*
 * Parses a byte buffer with libxml2 into a document owned by the private Document wrapper, which
 * frees it when destroyed, and refuses anything that is not well-formed. The wrapper also keeps
 * the input size. That size sets the entity budget each XPath query runs under, so a query's
 * expanded text grows with the document rather than with its entity declarations.
 */
#include "feed/parse/XMLDocument.h"

#include "feed/parse/XMLNode.h"
#include "platform/foundation/XMLErrors.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>

namespace kw {

struct XMLDocument::Document {
    explicit Document(xmlDocPtr document)
        : doc(document)
    {
    }
    ~Document() { xmlFreeDoc(doc); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    xmlDocPtr doc;
    // Stays zero until parse accepts the document.
    size_t bytes = 0;
};

XMLDocument::XMLDocument(std::unique_ptr<Document> document)
    : m_document(std::move(document))
{
}

XMLDocument::~XMLDocument() = default;

std::unique_ptr<XMLDocument> XMLDocument::parse(const std::vector<std::uint8_t>& bytes)
{
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::unique_ptr<XMLDocument> XMLDocument::parse(std::string_view bytes)
{
    // xmlCtxtReadMemory takes an int length, so longer input is refused rather than cut short.
    if (bytes.empty() || bytes.size() > size_t(INT_MAX))
        return nullptr;
    prepareXMLOnThisThread();
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return nullptr;
    // No XML_PARSE_NOENT and no DTD loading: declared entities stay references (the readers
    // expand them within a budget), and nothing outside the bytes is fetched.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr document = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options);
    // Read before the context is freed, because a document may come back even when it was not
    // well-formed.
    bool wellFormed = context->wellFormed;
    xmlFreeParserCtxt(context);
    if (!document)
        return nullptr;
    // Owned at once, so a refused document is still freed on return.
    auto owned = std::make_unique<Document>(document);
    if (!wellFormed)
        return nullptr;
    owned->bytes = bytes.size();
    return std::unique_ptr<XMLDocument>(new XMLDocument(std::move(owned)));
}

std::string XMLDocument::description() const
{
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(m_document->doc, &text, &size, "UTF-8");
    std::string written = text ? std::string(reinterpret_cast<const char*>(text), size_t(size)) : std::string();
    xmlFree(text);
    // The dump ends with a newline, which is unwanted in log lines.
    while (!written.empty() && (written.back() == '\n' || written.back() == '\r'))
        written.pop_back();
    return written;
}

std::vector<std::optional<std::string>> XMLDocument::stringValuesForXPath(const std::string& expression) const
{
    // The budget installs itself as the thread's current one until it goes out of scope, so every
    // text call below draws on it. A 1000-byte document allows 4000 bytes plus
    // defaultEntityBudget.
    xml::EntityBudget budget(xml::entityBudgetFor(m_document->bytes));
    std::vector<std::optional<std::string>> values;
    for (xmlNode* node : xml::selectElements(m_document->doc, expression.c_str()))
        values.push_back(xml::text(node));
    return values;
}

} // namespace kw
