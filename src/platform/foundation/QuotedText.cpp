/*
 * Quotes text for a message in two passes: each UTF-8 character becomes a Piece with the text it
 * shows as and its width, escaping acting characters, quotes, backslashes and bytes that do not
 * decode; then the pieces are joined whole, or, when their widths exceed the limit, a head and a
 * tail are kept around an ellipsis.
 */
#include "platform/foundation/QuotedText.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kw {

bool isActingCharacter(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

namespace {

std::string escapeFor(char32_t c)
{
    switch (c) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        break;
    }
    char buffer[16];
    if (c < 0x80)
        std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(c));
    else
        std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
    return buffer;
}

// What shows for one character, and how many characters wide that is.
struct Piece {
    std::string text;
    std::size_t width;
};

} // namespace

std::string quotedForMessage(std::string_view text, std::size_t maximumCharacters)
{
    std::vector<Piece> pieces;
    std::size_t width = 0;
    while (!text.empty()) {
        char32_t character = 0;
        std::size_t length = decodeUTF8Character(text, character);
        Piece piece;
        // Zero length means the byte starts no valid character; it shows as \xNN, four wide, and
        // is skipped alone so decoding resumes at the next byte.
        if (length == 0) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[0])));
            piece = { buffer, 4 };
            length = 1;
        } else if (isActingCharacter(character)) {
            auto escaped = escapeFor(character);
            piece = { escaped, escaped.size() };
        } else if (character == '"' || character == '\\') {
            piece = { std::string("\\") + static_cast<char>(character), 2 };
        } else {
            piece = { std::string(text.substr(0, length)), 1 };
        }
        width += piece.width;
        pieces.push_back(std::move(piece));
        text.remove_prefix(length);
    }

    std::string out = "\"";
    if (width <= maximumCharacters) {
        for (auto& piece : pieces)
            out += piece.text;
        return out + "\"";
    }
    // Two thirds of the room for the start, which usually tells most, the rest for the end; the
    // ellipsis takes one.
    std::size_t room = maximumCharacters > 1 ? maximumCharacters - 1 : 0;
    // With 60 characters: room 59, the head takes up to 39 wide, the tail fills the rest up to 59,
    // and the ellipsis is the sixtieth; pieces are never split, so an escape that does not fit
    // leaves room unused.
    std::size_t headRoom = room * 2 / 3;
    std::size_t head = 0;
    std::size_t used = 0;
    while (head < pieces.size() && used + pieces[head].width <= headRoom)
        used += pieces[head++].width;
    std::size_t tail = pieces.size();
    while (tail > head && used + pieces[tail - 1].width <= room)
        used += pieces[--tail].width;
    for (std::size_t i = 0; i < head; ++i)
        out += pieces[i].text;
    out += "\u2026";
    for (std::size_t i = tail; i < pieces.size(); ++i)
        out += pieces[i].text;
    return out + "\"";
}

} // namespace kw
