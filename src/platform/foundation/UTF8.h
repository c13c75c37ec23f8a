#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

// The character at the start of `text` and the bytes it takes; 0 bytes when the text is empty or
// does not start with a well-formed UTF-8 sequence (no overlong forms, surrogates or values past
// U+10FFFF, no character cut off at the end).
std::size_t decodeUTF8Character(std::string_view text, char32_t& character);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF;
// a character cut off at the end is not well-formed).
bool isValidUTF8(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD, so text from outside (a feed with a
// stray byte) can go where only UTF-8 is accepted. Well-formed text comes back unchanged.
std::string validUTF8(std::string_view bytes);

} // namespace kw
