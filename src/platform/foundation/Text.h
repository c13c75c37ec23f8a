#pragma once

#include <string>
#include <string_view>

namespace kw {

// ASCII-only text helpers. Configuration keys, URL schemes and header names are ASCII by
// definition, so these never consult the C locale (a Turkish locale must not turn "I" into a
// dotless i) and never touch bytes past 0x7F.

// Space, tab, line feed, carriage return, form feed or vertical tab: what the C library calls
// white space in the "C" locale.
constexpr bool isASCIIWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text without ASCII white space at either end.
std::string_view trimASCIIWhitespace(std::string_view text);

// The text with A-Z turned into a-z; every other byte as it was.
std::string asciiLowercase(std::string_view text);

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);
bool startsWithIgnoringASCIICase(std::string_view text, std::string_view prefix);

// True when the text, trimmed, starts with "http://" or "https://" in any case. A look at the
// scheme only; hostOfURL (platform/net/URL.h) parses a whole URL.
bool isHTTPURL(std::string_view text);

// Percent-escapes what may not stand in a URL as it is: space, double quote, percent sign, angle
// brackets, backslash, caret, grave accent, braces, vertical bar, control characters and every
// byte of a non-ASCII character. Everything else, including reserved characters such as / ? & =
// and #, stays. Existing escapes are escaped again ("%20" becomes "%2520").
std::string stringByAddingPercentEscapes(std::string_view text);

// %XX escapes replaced by the bytes they stand for; a percent sign without two hex digits after it
// stays as it is. The result is bytes, which the caller reads in the encoding it expects.
std::string removingPercentEscapes(std::string_view text);

} // namespace kw
