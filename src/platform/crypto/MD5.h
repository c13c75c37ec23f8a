#pragma once

#include <string>
#include <string_view>

namespace kw {

// Names archived objects by a fixed-length file name and computes the install ping's check value.
class MD5 {
public:
    // The digest of the text's UTF-8 bytes as 32 upper-case hex digits. The text counts only up to
    // its first NUL, the way a C string would, so the values match those computed elsewhere from
    // the same names. Empty on the (unexpected) failure of the crypto library.
    static std::string hash(std::string_view text);
};

} // namespace kw
