#include "feed/text/FeedText.h"

#include <algorithm>
#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kw {

namespace {

UChar32 codePointAt(std::string_view text, size_t at, size_t& length)
{
    int32_t index = 0;
    int32_t window = static_cast<int32_t>(std::min<size_t>(4, text.size() - at));
    UChar32 c;
    U8_NEXT(text.data() + at, index, window, c);
    length = static_cast<size_t>(index);
    return c;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string removingPercentEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string trimWhitespaceAndNewlines(std::string_view text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t length;
        if (!u_isUWhiteSpace(codePointAt(text, start, length)))
            break;
        start += length;
    }
    size_t end = text.size();
    while (end > start) {
        size_t lead = end - 1;
        while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
            --lead;
        size_t length;
        if (!u_isUWhiteSpace(codePointAt(text, lead, length)) || lead + length != end)
            break;
        end = lead;
    }
    return std::string(text.substr(start, end - start));
}

} // namespace kw
