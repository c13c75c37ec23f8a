#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kw {

// Replaces the character references that feeds put into titles and descriptions by the characters
// the app shows. Only references in our own table are replaced, exactly as written there; anything
// else is left in the text and logged, so we learn which ones to add. The text is read once from
// left to right and a replacement is never read again, so a feed that escapes twice
// ("&amp;lt;") shows what it escaped ("&lt;").
//
// Converters are cheap: the normaliser creates one per entry. They share one table, built the first
// time a converter is created and only read afterwards, so converters may run on any thread.
class HTMLEntitiesConverter {
public:
    using EntityTable = std::unordered_map<std::string, std::string>;

    HTMLEntitiesConverter();

    // UTF-8 in and out.
    std::string convertEntiesInString(std::string_view text) const;
    std::string convertEntiesInString(const std::string& text) const { return convertEntiesInString(std::string_view(text)); }
    std::string convertEntiesInString(const char* text) const { return convertEntiesInString(std::string_view(text)); }
    // An absent text stays absent.
    std::optional<std::string> convertEntiesInString(const std::optional<std::string>& text) const;

    // Complete reference ("&eacute;", "&#8217;") -> replacement text.
    static const EntityTable& knownEntities();

private:
    const EntityTable& m_knownEntities;
};

} // namespace kw
