#include "feed/parse/XMLNode.h"

#include <memory>

#include <libxml/xmlstring.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace kw::xml {

namespace {

const char* chars(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

void appendMarkup(std::string& out, const xmlNode* node, int depth)
{
    // Documents come from the network; libxml2 already caps nesting, and so do we.
    if (depth > 512)
        return;
    std::string_view name = localName(node);
    out += '<';
    out += name;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        out += ' ';
        out += chars(attribute->name);
        out += "=\"";
        if (xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute))) {
            out += chars(value);
            xmlFree(value);
        }
        out += '"';
    }
    out += '>';
    for (const xmlNode* child = node->children; child; child = child->next) {
        switch (child->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (child->content)
                out += chars(child->content);
            break;
        case XML_ELEMENT_NODE:
            appendMarkup(out, child, depth + 1);
            break;
        case XML_ENTITY_REF_NODE:
            // An entity the document declared itself; write its reference back rather than
            // expanding it (expansion is where entity bombs go off).
            out += '&';
            out += chars(child->name);
            out += ';';
            break;
        default:
            break;
        }
    }
    out += "</";
    out += name;
    out += '>';
}

} // namespace

std::string_view localName(const xmlNode* node)
{
    return node && node->name ? std::string_view(chars(node->name)) : std::string_view();
}

std::string_view prefix(const xmlNode* node)
{
    return node && node->ns && node->ns->prefix ? std::string_view(chars(node->ns->prefix)) : std::string_view();
}

bool isElement(const xmlNode* node)
{
    return node && node->type == XML_ELEMENT_NODE;
}

bool isNamed(const xmlNode* node, std::string_view name)
{
    return isElement(node) && localName(node) == name;
}

std::optional<std::string> text(const xmlNode* node)
{
    if (!node)
        return std::nullopt;
    std::optional<std::string> result;
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE)
            continue;
        if (!result)
            result.emplace();
        if (child->content)
            *result += chars(child->content);
    }
    return result;
}

std::string markup(const xmlNode* node)
{
    std::string out;
    if (isElement(node))
        appendMarkup(out, node, 0);
    return out;
}

std::optional<std::string> attribute(const xmlNode* node, const char* name)
{
    if (!isElement(node))
        return std::nullopt;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (xmlStrEqual(attribute->name, reinterpret_cast<const xmlChar*>(name))) {
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute));
            std::string result = value ? chars(value) : "";
            xmlFree(value);
            return result;
        }
    }
    return std::nullopt;
}

std::vector<xmlNode*> selectElements(xmlDocPtr document, const char* expression, const char* prefix, const char* uri)
{
    auto xmlText = [](const char* text) { return reinterpret_cast<const xmlChar*>(text); };
    std::vector<xmlNode*> elements;
    // A context costs more to set up (it registers every XPath function) than a query over a
    // whole feed, so each thread keeps one and points it at the document at hand.
    struct ContextDeleter {
        void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
    };
    thread_local std::unique_ptr<xmlXPathContext, ContextDeleter> shared(xmlXPathNewContext(nullptr));
    xmlXPathContextPtr context = shared.get();
    if (!context)
        return elements;
    context->doc = document;
    context->node = reinterpret_cast<xmlNodePtr>(document);
    context->contextSize = -1;
    context->proximityPosition = -1;
    xmlXPathRegisteredNsCleanup(context);
    if (!prefix || xmlXPathRegisterNs(context, xmlText(prefix), xmlText(uri)) == 0) {
        if (xmlXPathObjectPtr result = xmlXPathEvalExpression(xmlText(expression), context)) {
            if (xmlNodeSetPtr nodes = result->nodesetval) {
                for (int i = 0; i < nodes->nodeNr; ++i) {
                    if (isElement(nodes->nodeTab[i]))
                        elements.push_back(nodes->nodeTab[i]);
                }
            }
            xmlXPathFreeObject(result);
        }
    }
    // Nothing of this document stays reachable from the shared context.
    context->doc = nullptr;
    context->node = nullptr;
    return elements;
}

namespace {

// The node itself or the first element after it among its siblings.
xmlNode* elementFrom(xmlNode* node)
{
    while (node && node->type != XML_ELEMENT_NODE)
        node = node->next;
    return node;
}

} // namespace

xmlNode* firstElementChild(const xmlNode* node)
{
    return node ? elementFrom(node->children) : nullptr;
}

xmlNode* nextElementSibling(const xmlNode* node)
{
    return node ? elementFrom(node->next) : nullptr;
}

} // namespace kw::xml
