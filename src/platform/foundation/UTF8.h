#pragma once

#include <string>
#include <string_view>

namespace kw {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF;
// a character cut off at the end is not well-formed).
bool isValidUTF8(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD, so text from outside (a feed with a
// stray byte) can go where only UTF-8 is accepted. Well-formed text comes back unchanged.
std::string validUTF8(std::string_view bytes);

} // namespace kw
