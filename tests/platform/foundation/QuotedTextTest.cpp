#include "platform/foundation/QuotedText.h"

#include "platform/foundation/UTF8.h"

#include <gtest/gtest.h>

#include <string>

namespace kw {
namespace {

// What a finding or a message shows of a stranger's value: it reads as written when it is plain,
// never acts on the terminal, and a long one keeps its start and end.
TEST(QuotedForMessage, ShowsAValueSafelyAndShortly)
{
    std::string accents;
    for (int i = 0; i < 100; ++i)
        accents += "\u00e9";
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        { "plain", "News", "\"News\"" },
        { "empty", "", "\"\"" },
        { "beyond ASCII", "Caf\u00e9 \u2615", "\"Caf\u00e9 \u2615\"" },
        { "quotes and backslashes", "say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\"" },
        { "line breaks and tabs", "a\nb\r\tc", "\"a\\nb\\r\\tc\"" },
        { "a terminal escape", "\x1b]0;owned\x07", "\"\\x1B]0;owned\\x07\"" },
        { "DEL and NUL", std::string("x\x7f\0y", 4), "\"x\\x7F\\x00y\"" },
        { "a C1 control", "a\xc2\x9b" "b", "\"a\\u009Bb\"" },
        { "a direction override", "\u202Egnp.exe", "\"\\u202Egnp.exe\"" },
        { "bytes that are not UTF-8", "a\xff\xc3", "\"a\\xFF\\xC3\"" },
        { "long", std::string(200, 'a') + "END", "\"" + std::string(39, 'a') + "\u2026" + std::string(17, 'a') + "END\"" },
        { "long beyond ASCII, never cut inside a character", accents, "\"" + accents.substr(0, 78) + "\u2026" + accents.substr(0, 40) + "\"" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto shown = quotedForMessage(c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(isValidUTF8(shown));
    }
    // Escapes count towards the room, and are never cut in two.
    auto escapes = quotedForMessage(std::string(100, '\n'), 20);
    EXPECT_EQ(escapes, "\"" + std::string("\\n\\n\\n\\n\\n\\n") + "\u2026" + "\\n\\n\\n\"");
}

} // namespace
} // namespace kw
