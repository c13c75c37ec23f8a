/*
 * Hashes text with OpenSSL's one-shot EVP_Digest using MD5, then writes each digest byte as two
 * upper-case hex digits.
 */
#include "platform/crypto/MD5.h"

#include <openssl/evp.h>

namespace kw {

std::string MD5::hash(std::string_view text)
{
    // When the text holds no NUL, find returns npos and substr(0, npos) keeps the whole text.
    std::string_view bytes = text.substr(0, text.find('\0'));

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &digestLength, EVP_md5(), nullptr) != 1)
        return {};

    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(digestLength * 2);
    for (unsigned int i = 0; i < digestLength; ++i) {
        // The high nibble comes first, so the byte 0x3A becomes "3A".
        hex += hexDigits[digest[i] >> 4];
        hex += hexDigits[digest[i] & 0x0F];
    }
    return hex;
}

} // namespace kw
