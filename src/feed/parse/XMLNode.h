#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

namespace kw::xml {

// Small readers over libxml2's tree, in the terms the feed parsers use.
//
// Documents are parsed without entity substitution, so a reference to an entity the document
// declares itself stays a reference node; the readers below expand it. A few hundred bytes of
// declarations can stand for gigabytes of text (entities made of references to entities, one
// large entity referenced a thousand times), so every expansion draws on a budget: while an
// EntityBudget lives on this thread, all readers share it; outside one, each read has
// `defaultEntityBudget` of its own. Expansion past the budget is dropped, and logged once.

constexpr size_t defaultEntityBudget = 1024 * 1024;

class EntityBudget {
public:
    // `bytes` of entity text (each node expanded counts at least one) for every read on this
    // thread until the budget ends.
    explicit EntityBudget(size_t bytes);
    ~EntityBudget();
    EntityBudget(const EntityBudget&) = delete;
    EntityBudget& operator=(const EntityBudget&) = delete;

    // The budget readers on this thread draw on; nothing outside a scope.
    static EntityBudget* current();
    // Takes `bytes` when that many are left; false (and logged the first time) when not.
    bool take(size_t bytes);
    bool exhausted() const { return m_exhausted; }

private:
    size_t m_left;
    bool m_exhausted = false;
    EntityBudget* m_previous;
};

// What a parse of a document of `documentBytes` may expand: a small multiple of the document, so
// a parse's memory stays proportional to what was downloaded.
size_t entityBudgetFor(size_t documentBytes);

// The element's name without namespace prefix ("encoded" for content:encoded).
std::string_view localName(const xmlNode* node);
// The element's namespace prefix, empty when it has none ("media" for media:description).
std::string_view prefix(const xmlNode* node);
bool isElement(const xmlNode* node);
bool isNamed(const xmlNode* node, std::string_view name);

// The concatenation of the element's direct text and CDATA children, references to the document's
// own entities expanded (their text, not their elements); nothing when it has no such child (text
// inside nested elements does not count).
std::optional<std::string> text(const xmlNode* node);

// The element written back as markup: its start tag with its local name and attributes, its
// children (text as parsed, entities expanded, elements written the same way) and its end tag.
// Comments and processing instructions are left out.
std::string markup(const xmlNode* node);

// The value of the attribute with that local name, in any namespace, entities expanded; nothing
// when missing.
std::optional<std::string> attribute(const xmlNode* node, const char* name);

// The elements an XPath expression selects with the document itself as context node, in document
// order; `prefix` is bound to `uri` first when given.
std::vector<xmlNode*> selectElements(xmlDocPtr document, const char* expression, const char* prefix = nullptr, const char* uri = nullptr);

// The first element child, and the element sibling after `node`.
xmlNode* firstElementChild(const xmlNode* node);
xmlNode* nextElementSibling(const xmlNode* node);

} // namespace kw::xml
