#include "feed/parse/XMLNode.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include <libxml/entities.h>
#include <libxml/xmlstring.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace kw::xml {

namespace {

const char* chars(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

thread_local EntityBudget* currentBudget = nullptr;

// Entities made of references to entities nest; well-formed feeds never need many levels, and the
// budget bounds the rest.
constexpr int maxEntityNesting = 32;
// Documents come from the network; libxml2 already caps nesting, and so do we.
constexpr int maxMarkupDepth = 512;

// Writes text and markup out of the tree, expanding references to the document's own entities
// from one budget. Text that stands in the document itself is copied freely; only what entities
// add is counted, and every node reached through an entity counts at least one, so that entities
// of empty text cannot make a walk of billions of nodes either.
class Writer {
public:
    Writer(std::string& out, bool markup)
        : m_out(out)
        , m_markup(markup)
    {
        m_budget = EntityBudget::current();
        if (!m_budget)
            m_budget = &m_own.emplace(defaultEntityBudget);
    }

    // True when any text (or CDATA) was written, directly or from an entity.
    bool sawText() const { return m_sawText; }

    void children(const xmlNode* first, int depth, int nesting)
    {
        // Once the budget is spent, entities add nothing more; the document's own text still comes.
        for (const xmlNode* node = first; node && !(nesting > 0 && m_budget->exhausted()); node = node->next) {
            if (nesting > 0 && !m_budget->take(1))
                return;
            switch (node->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                m_sawText = true;
                if (node->content)
                    append(chars(node->content), nesting);
                break;
            case XML_ENTITY_REF_NODE:
                entity(node, depth, nesting);
                break;
            case XML_ELEMENT_NODE:
                if (m_markup)
                    element(node, depth + 1, nesting);
                break;
            default:
                break;
            }
        }
    }

    void element(const xmlNode* node, int depth, int nesting)
    {
        if (depth > maxMarkupDepth)
            return;
        std::string_view name = localName(node);
        m_out += '<';
        m_out += name;
        for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            m_out += ' ';
            m_out += chars(attribute->name);
            m_out += "=\"";
            bool markup = std::exchange(m_markup, false);
            children(attribute->children, depth, nesting);
            m_markup = markup;
            m_out += '"';
        }
        m_out += '>';
        children(node->children, depth, nesting);
        m_out += "</";
        m_out += name;
        m_out += '>';
    }

private:
    void append(std::string_view text, int nesting)
    {
        if (nesting > 0 && !m_budget->take(text.size()))
            return;
        m_out += text;
    }

    void entity(const xmlNode* reference, int depth, int nesting)
    {
        // libxml2 points a reference at the entity's declaration, whose children are the
        // entity's text parsed in the place it was first used.
        const xmlEntity* declared = nullptr;
        if (reference->children && reference->children->type == XML_ENTITY_DECL)
            declared = reinterpret_cast<const xmlEntity*>(reference->children);
        else if (reference->doc)
            declared = xmlGetDocEntity(reference->doc, reference->name);
        if (!declared || nesting >= maxEntityNesting)
            return;
        switch (declared->etype) {
        case XML_INTERNAL_PREDEFINED_ENTITY:
            m_sawText = true;
            if (declared->content)
                m_out += chars(declared->content);
            return;
        case XML_INTERNAL_GENERAL_ENTITY:
            if (m_budget->exhausted())
                return;
            break;
        default:
            return; // external entities are never loaded
        }
        if (declared->children) {
            children(declared->children, depth, nesting + 1);
        } else if (declared->content && !xmlStrchr(declared->content, '&') && !xmlStrchr(declared->content, '<')) {
            // Not parsed yet (first used where its text was not needed): plain text reads as is.
            m_sawText = true;
            append(chars(declared->content), nesting + 1);
        }
    }

    std::string& m_out;
    bool m_markup;
    bool m_sawText = false;
    EntityBudget* m_budget;
    std::optional<EntityBudget> m_own;
};

} // namespace

EntityBudget::EntityBudget(size_t bytes)
    : m_left(bytes)
    , m_previous(currentBudget)
{
    currentBudget = this;
}

EntityBudget::~EntityBudget()
{
    currentBudget = m_previous;
}

EntityBudget* EntityBudget::current()
{
    return currentBudget;
}

bool EntityBudget::take(size_t bytes)
{
    if (bytes <= m_left) {
        m_left -= bytes;
        return true;
    }
    m_left = 0;
    if (!m_exhausted) {
        m_exhausted = true;
        KW_LOG_AT(nullptr, "The document's entities expand past what it may; the rest of their text is left out");
    }
    return false;
}

size_t entityBudgetFor(size_t documentBytes)
{
    constexpr size_t limit = SIZE_MAX / 8;
    return std::min(documentBytes, limit) * 4 + defaultEntityBudget;
}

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
        if (child->type == XML_ENTITY_REF_NODE) {
            // Rare: expand what is left through the budget.
            std::string expanded = result ? std::move(*result) : std::string();
            Writer writer(expanded, false);
            writer.children(child, 0, 0);
            if (result || writer.sawText())
                result = std::move(expanded);
            return result;
        }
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
        Writer(out, true).element(node, 0, 0);
    return out;
}

std::optional<std::string> attribute(const xmlNode* node, const char* name)
{
    if (!isElement(node))
        return std::nullopt;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (!xmlStrEqual(attribute->name, reinterpret_cast<const xmlChar*>(name)))
            continue;
        const xmlNode* value = attribute->children;
        // Nearly every value is a single text node.
        if (!value)
            return std::string();
        if (value->type == XML_TEXT_NODE && !value->next)
            return std::string(value->content ? chars(value->content) : "");
        std::string result;
        Writer(result, false).children(value, 0, 0);
        return result;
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
