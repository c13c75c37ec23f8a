/*
 * ASCII-only text helpers: trimming, lower-casing, case-blind comparison, a scheme check, and
 * percent escaping. One template, percentEscaped, writes every escape, and a different predicate
 * decides which bytes it escapes. stringByAddingPercentEscapes escapes only bytes that may not
 * stand in a URL. percentEncodedComponent escapes everything outside the unreserved set, and
 * formEncoded builds on it. removingPercentEscapes reverses either kind of escaping.
 */
#include "platform/foundation/Text.h"

#include <algorithm>

namespace kw {

namespace {

constexpr char toASCIILower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isUnreservedInURL(unsigned char c)
{
    // These are the bytes that a URL component may carry unescaped.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

bool needsPercentEscape(unsigned char c)
{
    // This range covers space, the control characters, DEL and every byte of a non-ASCII
    // character.
    if (c <= 0x20 || c >= 0x7F)
        return true;
    switch (c) {
    case '"':
    case '%':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

// Every byte `mustEscape` picks written as %XX with upper-case hex digits; the others as they are.
template<typename Predicate>
std::string percentEscaped(std::string_view text, Predicate mustEscape)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The output is at least as long as the input, so reserving the input size avoids early
    // reallocations.
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (mustEscape(c)) {
            out += '%';
            // The high nibble is written first: a space (0x20) becomes "%20" and the byte 0xC3
            // becomes "%C3".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

std::string_view trimASCIIWhitespace(std::string_view text)
{
    while (!text.empty() && isASCIIWhitespace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isASCIIWhitespace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string asciiLowercase(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), toASCIILower);
    return lowered;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b)
{
    // Comparing the sizes first keeps std::equal from reading past the end of b.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return toASCIILower(x) == toASCIILower(y); });
}

bool startsWithIgnoringASCIICase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringASCIICase(text.substr(0, prefix.size()), prefix);
}

bool isHTTPURL(std::string_view text)
{
    text = trimASCIIWhitespace(text);
    return startsWithIgnoringASCIICase(text, "http://") || startsWithIgnoringASCIICase(text, "https://");
}

std::string stringByAddingPercentEscapes(std::string_view text)
{
    return percentEscaped(text, needsPercentEscape);
}

std::string removingPercentEscapes(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape is decoded only when two more bytes follow the percent sign. "%4" at the end
        // and "%zz" are copied as they are.
        int high = i + 2 < text.size() && text[i] == '%' ? hexDigitValue(text[i + 1]) : -1;
        int low = high >= 0 ? hexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            // A decoded byte is taken as it is, even a NUL from "%00". "%2B" yields "+" even when
            // plusIsSpace is set, so "a%2Bb+c" decodes to "a+b c".
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (text[i] == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string percentEncodedComponent(std::string_view text)
{
    return percentEscaped(text, [](unsigned char c) { return !isUnreservedInURL(c); });
}

std::string formEncoded(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string out;
    for (const auto& [name, value] : fields) {
        // An empty list yields "". For example, {"q","a b"},{"x","&"} yields "q=a%20b&x=%26".
        if (!out.empty())
            out += '&';
        out += percentEncodedComponent(name);
        out += '=';
        out += percentEncodedComponent(value);
    }
    return out;
}

} // namespace kw
