#include "feed/text/HTMLEntitiesConverter.h"

#include "platform/foundation/Log.h"

#include <unordered_set>

namespace kw {

namespace {

HTMLEntitiesConverter::EntityTable makeKnownEntities()
{
    // Several rows deliberately differ from HTML ("&nbsp;" is a plain space, "&ndash;" a hyphen,
    // "&#8221;" a straight quote, "&#8820;" nothing): the texts the app shows and the scripts it
    // builds from them have always looked like this, so keep them as they are.
    return {
        { "&#038;", "&" },
        { "&#039;", "'" },
        { "&#34;", "\"" },
        { "&#38;", "&" },
        { "&#39;", "'" },
        { "&#60;", "<" },
        { "&#62;", ">" },
        { "&#124;", "|" },
        { "&#160;", "\u00A0" },
        { "&#169;", "\u00A9" },
        { "&#196;", "\u00C4" },
        { "&#215;", "\u00D7" },
        { "&#220;", "\u00DC" },
        { "&#223;", "\u00DF" },
        { "&#228;", "\u00E4" },
        { "&#233;", "\u00E9" },
        { "&#246;", "\u00F6" },
        { "&#252;", "\u00FC" },
        { "&#8217;", "'" },
        { "&#8211;", "\u2013" },
        { "&#8212;", "\u2014" },
        { "&#8220;", "\u201C" },
        { "&#8221;", "\"" },
        { "&#8230;", "\u2026" },
        { "&#8243;", "\u2033" },
        { "&#8820;", "" },
        { "&#8821;", "" },
        { "&aacute;", "\u00E1" },
        { "&Aacute;", "\u00C1" },
        { "&acirc;", "\u00E2" },
        { "&agrave;", "\u00E0" },
        { "&Agrave;", "\u00C0" },
        { "&amp;", "&" },
        { "&apos;", "'" },
        { "&atilde;", "\u00E3" },
        { "&ccedil;", "\u00E7" },
        { "&copy;", "\u00A9" },
        { "&bull;", "\u2022" },
        { "&deg;", "\u00B0" },
        { "&eacute;", "\u00E9" },
        { "&Eacute;", "\u00C9" },
        { "&ecirc;", "\u00EA" },
        { "&euro;", "\u20AC" },
        { "&gt;", ">" },
        { "&hellip;", "\u2026" },
        { "&iacute;", "\u00ED" },
        { "&Iacute;", "\u00CD" },
        { "&iquest;", "\u00BF" },
        { "&laquo;", "\u00AB" },
        { "&ldquo;", "\u201C" },
        { "&lsquo;", "\u2018" },
        { "&lt;", "<" },
        { "&mdash;", "\u2014" },
        { "&middot;", "\u00B7" },
        { "&nbsp;", " " },
        { "&ndash;", "-" },
        { "&ntilde;", "\u00F1" },
        { "&oacute;", "\u00F3" },
        { "&ocirc;", "\u00F4" },
        { "&ordf;", "\u00AA" },
        { "&ordm;", "\u00BA" },
        { "&otilde;", "\u00F5" },
        { "&pound;", "\u00A3" },
        { "&quot;", "\"" },
        { "&raquo;", "\u00BB" },
        { "&rdquo;", "\u201D" },
        { "&rsquo;", "'" },
        { "&sect;", "\u00A7" },
        { "&shy;", "-" },
        { "&sum;", "\u2211" },
        { "&uacute;", "\u00FA" },
    };
}

// A reference as the feeds write it: "&", then letters, digits and "#", then ";". The length
// of the reference starting at `at` (which holds "&"), or 0 when no such reference starts there.
size_t referenceLength(std::string_view text, size_t at)
{
    size_t end = at + 1;
    while (end < text.size()) {
        char c = text[end];
        bool nameCharacter = c == '#' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!nameCharacter)
            break;
        ++end;
    }
    return end < text.size() && text[end] == ';' ? end + 1 - at : 0;
}

} // namespace

const HTMLEntitiesConverter::EntityTable& HTMLEntitiesConverter::knownEntities()
{
    // Two feeds may be parsed at once; the function-local static makes the first of them build the
    // table and the other wait for it.
    static const EntityTable table = makeKnownEntities();
    return table;
}

HTMLEntitiesConverter::HTMLEntitiesConverter()
    : m_knownEntities(knownEntities())
{
}

std::string HTMLEntitiesConverter::convertEntiesInString(std::string_view text) const
{
    size_t ampersand = text.find('&');
    // Most titles hold no reference at all.
    if (ampersand == std::string_view::npos)
        return std::string(text);

    // One pass from left to right. What a replacement produces is copied and never looked at
    // again: "&amp;lt;" is the text "&lt;", not a less-than sign, whichever way round the
    // references come.
    std::string converted;
    converted.reserve(text.size());
    std::unordered_set<std::string_view> unknown;
    size_t copied = 0;
    while (ampersand != std::string_view::npos) {
        size_t length = referenceLength(text, ampersand);
        if (length == 0) {
            ampersand = text.find('&', ampersand + 1);
            continue;
        }
        std::string_view reference = text.substr(ampersand, length);
        auto known = m_knownEntities.find(std::string(reference));
        if (known != m_knownEntities.end()) {
            converted.append(text, copied, ampersand - copied);
            converted += known->second;
            copied = ampersand + length;
        } else if (unknown.insert(reference).second) {
            // Left in the text, and logged once per text so we learn which ones to add.
            KW_LOG("Please add this entity to our dictionary: %@", std::string(reference));
        }
        ampersand = text.find('&', ampersand + length);
    }
    converted.append(text, copied, std::string_view::npos);
    return converted;
}

std::optional<std::string> HTMLEntitiesConverter::convertEntiesInString(const std::optional<std::string>& text) const
{
    if (!text)
        return std::nullopt;
    return convertEntiesInString(std::string_view(*text));
}

} // namespace kw
