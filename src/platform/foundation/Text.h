#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The value of a hex digit in either case ('7' is 7, 'b' and 'B' are 11); -1 for anything else.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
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
// stays as it is. With `plusIsSpace` a "+" reads as a blank, as in form bodies and queries. The
// result is bytes, which the caller reads in the encoding it expects.
std::string removingPercentEscapes(std::string_view text, bool plusIsSpace = false);

// One component of a URL (a query or form name or value, a path segment): every byte but the
// unreserved ones (ASCII letters, digits, "-", ".", "_", "~") escaped as %XX with upper-case hex
// digits, so "&", "=", "+", "/", "#" and quotes inside a value never end it early. This is also the
// encoding OAuth signs with.
std::string percentEncodedComponent(std::string_view text);

// name=value pairs, both sides encoded with percentEncodedComponent, joined by "&": an
// application/x-www-form-urlencoded body or a query.
std::string formEncoded(const std::vector<std::pair<std::string, std::string>>& fields);

} // namespace kw
