#pragma once

#include <libxml/tree.h>

#include <optional>
#include <vector>
#include <string>
#include <string_view>

namespace kw::xml {

// Small readers over libxml2's tree, in the terms the feed parsers use.

// The element's name without namespace prefix ("encoded" for content:encoded).
std::string_view localName(const xmlNode* node);
// The element's namespace prefix, empty when it has none ("media" for media:description).
std::string_view prefix(const xmlNode* node);
bool isElement(const xmlNode* node);
bool isNamed(const xmlNode* node, std::string_view name);

// The concatenation of the element's direct text and CDATA children; nothing when it has no such
// child (text inside nested elements does not count).
std::optional<std::string> text(const xmlNode* node);

// The element written back as markup: its start tag with its local name and attributes, its
// children (text as parsed, elements written the same way) and its end tag. Comments and
// processing instructions are left out.
std::string markup(const xmlNode* node);

// The value of the attribute with that local name, in any namespace; nothing when missing.
std::optional<std::string> attribute(const xmlNode* node, const char* name);

// The elements an XPath expression selects with the document itself as context node, in document
// order; `prefix` is bound to `uri` first when given.
std::vector<xmlNode*> selectElements(xmlDocPtr document, const char* expression, const char* prefix = nullptr, const char* uri = nullptr);

// The first element child, and the element sibling after `node`.
xmlNode* firstElementChild(const xmlNode* node);
xmlNode* nextElementSibling(const xmlNode* node);

} // namespace kw::xml
