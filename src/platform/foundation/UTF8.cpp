/*
 * Decodes and checks UTF-8. decodeUTF8Character reads a single sequence and rejects bad lead or
 * continuation bytes, overlong forms, surrogates, values past U+10FFFF and truncated characters.
 * isValidUTF8 and validUTF8 step through the text with it.
 */
#include "platform/foundation/UTF8.h"

namespace kw {

namespace {

// The length of the well-formed character at `i`, 0 when the bytes there are ill-formed.
size_t characterLength(std::string_view bytes, size_t i)
{
    char32_t character = 0;
    return decodeUTF8Character(bytes.substr(i), character);
}

} // namespace

std::size_t decodeUTF8Character(std::string_view text, char32_t& character)
{
    if (text.empty())
        return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    // Continuation bytes 0x80–0xBF get length 0 and are rejected as lead bytes. Leads above 0xF4
    // can only encode values past U+10FFFF.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length)
        return 0;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For "é" (C3 A9) this gives 3, and then (3 << 6) | 0x29 = 0xE9.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    static constexpr char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    // smallest rejects overlong forms: C0 80 decodes to 0, which is below 0x80. It also rejects ED
    // A0 80, which decodes to the surrogate U+D800.
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    character = value;
    return length;
}

bool isValidUTF8(std::string_view bytes)
{
    // Empty input counts as valid.
    for (size_t i = 0; i < bytes.size();) {
        size_t length = characterLength(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string validUTF8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t length = characterLength(bytes, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only the offending byte is skipped, so a cut-off "\xE2\x82" becomes two U+FFFD
            // characters.
            ++i;
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace kw
