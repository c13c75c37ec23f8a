#include "feed/text/HTMLEntitiesConverter.h"

#include "platform/foundation/Log.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <memory>
#include <unordered_set>
#include <vector>

namespace kw {

namespace {

HTMLEntitiesConverter::EntityTable makeKnownEntities()
{
    // Several rows deliberately differ from HTML ("&amp;" vanishes, "&nbsp;" is a plain space,
    // "&ndash;" a hyphen, "&#8221;" a straight quote): the texts the app shows and the scripts it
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
        { "&amp;", "" },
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

// Compiled once per process; a compiled pattern is safe to share between threads. It is never
// freed so that matchers of threads that end late can still use it.
const icu::RegexPattern* referencePattern()
{
    static const icu::RegexPattern* const pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        icu::RegexPattern* compiled = icu::RegexPattern::compile(icu::UnicodeString("&[#a-zA-Z0-9]*;", -1, US_INV), 0, parseError, status);
        if (U_FAILURE(status)) {
            delete compiled;
            return static_cast<icu::RegexPattern*>(nullptr);
        }
        return compiled;
    }();
    return pattern;
}

// A matcher is not thread-safe, but making one per call costs more than the search itself on a
// short title, so each thread keeps its own.
icu::RegexMatcher* referenceMatcher()
{
    thread_local std::unique_ptr<icu::RegexMatcher> matcher = []() -> std::unique_ptr<icu::RegexMatcher> {
        const icu::RegexPattern* pattern = referencePattern();
        if (!pattern)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> created(pattern->matcher(status));
        if (U_FAILURE(status))
            return nullptr;
        return created;
    }();
    return matcher.get();
}

// The distinct references in the text, in the order they first appear.
std::vector<std::string> distinctReferences(std::string_view text)
{
    std::vector<std::string> references;
    icu::RegexMatcher* matcher = referenceMatcher();
    if (!matcher)
        return references;

    // Match on the UTF-8 bytes directly: native indexes of a UTF-8 UText are byte offsets, which
    // saves converting every entry's text to UTF-16 and back.
    UErrorCode status = U_ZERO_ERROR;
    UText input = UTEXT_INITIALIZER;
    utext_openUTF8(&input, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status))
        return references;
    matcher->reset(&input);

    std::unordered_set<std::string_view> seen;
    while (matcher->find(status) && U_SUCCESS(status)) {
        int64_t start = matcher->start64(status);
        int64_t end = matcher->end64(status);
        if (U_FAILURE(status))
            break;
        std::string_view reference = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        if (seen.insert(reference).second)
            references.emplace_back(reference);
    }
    utext_close(&input);
    return references;
}

void replaceOccurrences(std::string& text, const std::string& target, const std::string& replacement)
{
    size_t position = text.find(target);
    if (position == std::string::npos)
        return;
    std::string result;
    result.reserve(text.size());
    size_t copied = 0;
    while (position != std::string::npos) {
        result.append(text, copied, position - copied);
        result.append(replacement);
        copied = position + target.size();
        position = text.find(target, copied);
    }
    result.append(text, copied, std::string::npos);
    text = std::move(result);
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
    std::string converted(text);
    // Most titles hold no reference at all.
    if (text.find('&') == std::string_view::npos)
        return converted;

    // Replacing one reference may produce another ("&#38;lt;" becomes "&lt;"); that one is only
    // replaced when it was in the text as well and comes later in this list.
    for (const std::string& reference : distinctReferences(text)) {
        auto known = m_knownEntities.find(reference);
        if (known == m_knownEntities.end()) {
            KW_LOG("Please add this entity to our dictionary: %@", reference);
            continue;
        }
        replaceOccurrences(converted, known->first, known->second);
    }
    return converted;
}

std::optional<std::string> HTMLEntitiesConverter::convertEntiesInString(const std::optional<std::string>& text) const
{
    if (!text)
        return std::nullopt;
    return convertEntiesInString(std::string_view(*text));
}

} // namespace kw
