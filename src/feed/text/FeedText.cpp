/*
 * Trims Unicode white space from both ends of UTF-8 text, decoding with ICU forward from the front
 * and from each lead byte at the back.
 */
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
    // At most four bytes, the longest UTF-8 sequence, and never past the end of the text.
    int32_t window = static_cast<int32_t>(std::min<size_t>(4, text.size() - at));
    UChar32 c;
    U8_NEXT(text.data() + at, index, window, c);
    length = static_cast<size_t>(index);
    return c;
}

} // namespace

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
        // The back scan stops at anything that is not white space, and at a tail that does not
        // decode to exactly the bytes left before end.
        if (!u_isUWhiteSpace(codePointAt(text, lead, length)) || lead + length != end)
            break;
        end = lead;
    }
    return std::string(text.substr(start, end - start));
}

} // namespace kw
