/*
 * Escapes the five XML-special characters one byte at a time and copies every other byte
 * unchanged, so multi-byte UTF-8 sequences pass through intact.
 */
#include "feed/text/XMLEntities.h"

namespace kw {

std::string stringByEncodingXMLEntities(std::string_view text)
{
    std::string encoded;
    // Leaves room for some growth: 80 bytes reserve 90, and more escapes simply grow the string.
    encoded.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '&':
            encoded += "&amp;";
            break;
        case '\'':
            encoded += "&apos;";
            break;
        case '"':
            encoded += "&quot;";
            break;
        case '<':
            encoded += "&lt;";
            break;
        case '>':
            encoded += "&gt;";
            break;
        default:
            encoded += c;
        }
    }
    return encoded;
}

std::optional<std::string> stringByEncodingXMLEntities(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return stringByEncodingXMLEntities(std::string_view(*text));
}

} // namespace kw
