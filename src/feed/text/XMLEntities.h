#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kw {

// Writes & ' " < > as &amp; &apos; &quot; &lt; &gt; and leaves everything else, line breaks
// included, as it is. The entry object embeds texts in single-quoted script strings, and this is
// what keeps a feed's quotes from ending them. Text that already holds entities is encoded again.
std::string stringByEncodingXMLEntities(std::string_view text);
inline std::string stringByEncodingXMLEntities(const std::string& text) { return stringByEncodingXMLEntities(std::string_view(text)); }
inline std::string stringByEncodingXMLEntities(const char* text) { return stringByEncodingXMLEntities(std::string_view(text)); }
// An absent text stays absent.
std::optional<std::string> stringByEncodingXMLEntities(const std::optional<std::string>& text);

} // namespace kw
