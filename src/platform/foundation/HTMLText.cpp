#include "platform/foundation/HTMLText.h"

#include "platform/foundation/XMLErrors.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>
#include <strings.h>

namespace kw {

namespace {

// Deeper than any mail body is written; past it the markup is hostile and its inner text is left
// out rather than walked (the walk is recursive).
constexpr int maximumDepth = 256;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool nameIs(const xmlNode* node, const char* name)
{
    return node->name && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool nameIsAnyOf(const xmlNode* node, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (nameIs(node, name))
            return true;
    }
    return false;
}

std::string attribute(const xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::string trimmed(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Collects text the way a browser lays it out: blanks folded, at most one empty line in a row.
class TextWriter {
public:
    void text(std::string_view piece)
    {
        for (char c : piece) {
            if (isBlank(c)) {
                m_pendingSpace = true;
                continue;
            }
            if (m_pendingSpace && !m_out.empty() && m_out.back() != '\n')
                m_out += ' ';
            m_pendingSpace = false;
            m_out += c;
        }
    }
    void lineBreak()
    {
        m_pendingSpace = false;
        m_out += '\n';
    }
    // Starts a new line unless the text already stands at the start of one.
    void blockBoundary()
    {
        m_pendingSpace = false;
        if (!m_out.empty() && m_out.back() != '\n')
            m_out += '\n';
    }
    std::string finish()
    {
        // Blanks before a line break, more than one empty line, and blank lines at either end go.
        std::string lines;
        std::size_t start = 0;
        int newlines = 0;
        while (start <= m_out.size()) {
            std::size_t end = m_out.find('\n', start);
            if (end == std::string::npos)
                end = m_out.size();
            std::string line = m_out.substr(start, end - start);
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            if (line.empty()) {
                ++newlines;
            } else {
                if (!lines.empty())
                    lines.append(static_cast<std::size_t>(std::min(newlines, 2)), '\n');
                lines += line;
                newlines = 1;
            }
            start = end + 1;
        }
        return lines;
    }
    std::size_t size() const { return m_out.size(); }
    std::string textSince(std::size_t position) const { return m_out.substr(position); }

private:
    std::string m_out;
    bool m_pendingSpace = false;
};

void walk(const xmlNode* node, TextWriter& writer, int depth)
{
    if (depth > maximumDepth)
        return;
    for (; node; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content)
                writer.text(reinterpret_cast<const char*>(node->content));
            continue;
        }
        if (node->type != XML_ELEMENT_NODE)
            continue;
        // Never shown by a browser, so never part of the text.
        if (nameIsAnyOf(node, { "script", "style", "head", "title", "template", "noscript", "object", "iframe" }))
            continue;
        if (nameIs(node, "br")) {
            writer.lineBreak();
            continue;
        }
        if (nameIs(node, "a")) {
            std::size_t start = writer.size();
            walk(node->children, writer, depth + 1);
            std::string address = trimmed(attribute(node, "href"));
            std::string shown = trimmed(writer.textSince(start));
            // A script address means nothing to a mail reader; anything else is written out
            // unless the link already shows it.
            bool script = address.size() >= 11 && strncasecmp(address.c_str(), "javascript:", 11) == 0;
            if (!address.empty() && !script && address != shown)
                writer.text(shown.empty() ? "<" + address + ">" : " <" + address + ">");
            continue;
        }
        bool block = nameIsAnyOf(node, { "p", "div", "li", "ul", "ol", "dl", "dt", "dd", "tr", "table", "blockquote", "pre",
                                         "h1", "h2", "h3", "h4", "h5", "h6", "hr", "section", "article", "header", "footer",
                                         "address", "center" });
        if (block)
            writer.blockBoundary();
        walk(node->children, writer, depth + 1);
        if (block)
            writer.blockBoundary();
    }
}

} // namespace

std::string mailTextOfHTML(std::string_view html)
{
    if (html.empty() || html.size() > INT_MAX)
        return {};
    prepareXMLOnThisThread();
    htmlDocPtr document = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                         HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!document)
        return {};
    TextWriter writer;
    walk(xmlDocGetRootElement(document), writer, 0);
    xmlFreeDoc(document);
    return writer.finish();
}

} // namespace kw
