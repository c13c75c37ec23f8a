#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// A small XML answer from a web service (the link shortener's, say), parsed whole and asked with
// XPath. Parsing never reaches the network, loads no outside DTD or entity and expands no
// entity declared in the document beyond the readers' budget; a document that is not well-formed
// is refused rather than recovered. Any thread, one document per thread at a time.
class XMLDocument {
public:
    // Nothing when the bytes are not a well-formed XML document.
    static std::unique_ptr<XMLDocument> parse(std::string_view bytes);
    static std::unique_ptr<XMLDocument> parse(const std::vector<std::uint8_t>& bytes);
    ~XMLDocument();
    XMLDocument(const XMLDocument&) = delete;
    XMLDocument& operator=(const XMLDocument&) = delete;

    // The document written out again, for log lines.
    std::string description() const;

    // For each element the expression selects, in document order, its text (its own text and
    // CDATA, entities expanded); nothing for an element without text. An expression that does
    // not compile selects nothing.
    std::vector<std::optional<std::string>> stringValuesForXPath(const std::string& expression) const;

private:
    struct Document;
    explicit XMLDocument(std::unique_ptr<Document> document);
    std::unique_ptr<Document> m_document;
};

} // namespace kw
