#pragma once

#include <optional>
#include <string>

namespace kw {

// Feed dates rewritten for display. A date reads with `pattern` (a Unicode date pattern) in the
// current locale and time zone; text after the pattern's last field is allowed, and when it is a
// time-zone designator (RFC 822 zone, GMT, UTC, Z, a numeric offset) the date is read in that
// zone. The result is the date in the display form "EEE, d MMM yyyy h:mm:ss a" in the current
// locale and time zone; nothing when the text does not read with the pattern.
//
// ICU does the reading and writing. RFC 822 dates written the usual way ("Fri, 11 Dec 2026
// 15:04:05 +0000"), nearly every date of nearly every RSS feed, and the ISO 8601 dates of Atom
// feeds ("2026-12-11T15:04:05Z") take a shortcut that gives the same result for a fraction of the
// cost. Formatters are built once per thread, in the locale and time zone current then.
std::optional<std::string> displayDate(const std::string& text, const std::string& pattern);

// The two ways separately, so tests can hold them side by side: the shortcut gives nothing where
// it does not apply.
std::optional<std::string> displayDateThroughICU(const std::string& text, const std::string& pattern);
std::optional<std::string> displayDateByShortcut(const std::string& text, const std::string& pattern);

constexpr const char* displayDatePattern = "EEE, d MMM yyyy h:mm:ss a";
constexpr const char* rfc822DatePattern = "EEE, d MMM yyyy HH:mm:ss";
constexpr const char* iso8601DatePattern = "yyyy-MM-dd'T'HH:mm:ssz";

} // namespace kw
