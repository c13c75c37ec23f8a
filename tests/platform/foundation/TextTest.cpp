/*
 * Table-driven tests for the text helpers: ASCII-only trimming, lowercasing and case-insensitive
 * comparison, recognising http and https URLs, percent escaping and unescaping, component and form
 * encoding, and hex digit values. Each table gives inputs with their expected results, and
 * escaping is checked to undo cleanly by decoding.
 */
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(Text, ASCIIHelpers)
{
    // Six characters count as white space here: space, tab, CR, LF, form feed and vertical tab.
    EXPECT_EQ(trimASCIIWhitespace(" \t\r\n\f\vkey value\v\f\n\r\t "), "key value");
    EXPECT_EQ(trimASCIIWhitespace(" \t "), "");
    // U+00A0 is encoded as the bytes C2 A0, neither of which is ASCII white space, so nothing is
    // trimmed.
    EXPECT_EQ(trimASCIIWhitespace("\u00A0x\u00A0"), "\u00A0x\u00A0") << "only ASCII white space goes";

    EXPECT_EQ(asciiLowercase("Content-TYPE: ÄÖ İ"), "content-type: ÄÖ İ") << "bytes past 0x7F stay";
    // A string_view of length 3 with a NUL inside checks that the whole view is converted, not
    // just the part before the NUL.
    EXPECT_EQ(asciiLowercase(std::string_view("A\0B", 3)), std::string_view("a\0b", 3));

    struct Case {
        const char* a;
        const char* b;
        bool equal;
        bool startsWith;
    };
    // '@' is 0x40 and '`' is 0x60: they differ by the same 0x20 as 'A' and 'a', so a comparison
    // that folds every byte that way would wrongly match them. The same goes for C4 and E4.
    const Case cases[] = {
        { "Location", "location", true, true },
        { "LOCATION", "Location", true, true },
        { "Location: x", "location", false, true },
        { "Loc", "location", false, false },
        { "", "", true, true },
        { "abc", "", false, true },
        { "@", "`", false, false }, // one apart from A and a, not letters
        { "\xC4", "\xE4", false, false }, // Latin-1 capital and small A umlaut
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equalsIgnoringASCIICase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // b is the prefix sought, so an empty b matches any text.
        EXPECT_EQ(startsWithIgnoringASCIICase(c.a, c.b), c.startsWith) << c.a << " / " << c.b;
    }
}

TEST(Text, IsHTTPURL)
{
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        { "http://example.com/feed", true },
        { "HTTPS://example.com", true },
        { "  hTtP://x\n", true },
        { "http://", true },
        { "https:/example.com", false },
        { "http:example.com", false },
        { "ftp://example.com", false },
        { "feed://example.com", false },
        { "httpx://example.com", false },
        { "/relative/path", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isHTTPURL(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Text, PercentEscapes)
{
    struct Case {
        std::string_view text;
        std::string_view escaped;
    };
    // A literal "%" becomes %25, so escaping an already escaped URL escapes it again. The
    // characters in the sixth case all stay as they are.
    const Case cases[] = {
        { "http://a.example/my feed.xml", "http://a.example/my%20feed.xml" },
        { "http://a.example/my%20feed.xml", "http://a.example/my%2520feed.xml" },
        { "http://a.example/q?x=1&y=<2>#top", "http://a.example/q?x=1&y=%3C2%3E#top" },
        { "http://a.example/caf\xC3\xA9", "http://a.example/caf%C3%A9" },
        { "{\"|\\^`}", "%7B%22%7C%5C%5E%60%7D" },
        { "!$&'()*+,-./:;=?@[]_~", "!$&'()*+,-./:;=?@[]_~" },
        { std::string_view("a\0\x7F\n", 4), "a%00%7F%0A" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stringByAddingPercentEscapes(c.text), c.escaped) << c.text;
        // Each escaped form must decode back to its original text, NUL and DEL included.
        EXPECT_EQ(removingPercentEscapes(c.escaped), c.text) << c.escaped;
    }

    struct Removal {
        const char* text;
        const char* expected;
    };
    // A "%" not followed by two hex digits stays as written. In "%%41" the first "%" stays and
    // "%41" becomes "A". "%2541" is decoded only once, so it gives "%41", not "A".
    const Removal removals[] = {
        { "caf%c3%A9", "caf\xC3\xA9" },
        { "100%", "100%" },
        { "%4", "%4" },
        { "%41", "A" },
        { "%zz%41", "%zzA" },
        { "%%41", "%A" },
        { "%2541", "%41" },
    };
    for (const Removal& r : removals)
        EXPECT_EQ(removingPercentEscapes(r.text), r.expected) << r.text;
}

TEST(Text, ComponentAndFormEncoding)
{
    // Only the unreserved characters stay; everything a query or a form gives meaning to is escaped.
    EXPECT_EQ(percentEncodedComponent("-._~azAZ09"), "-._~azAZ09");
    // Unlike stringByAddingPercentEscapes, this also escapes "/", "?", "&", "=", "+" and "#", so
    // the result can sit inside a query or a form.
    EXPECT_EQ(percentEncodedComponent("a b+c&d=e/f?g#h%i"), "a%20b%2Bc%26d%3De%2Ff%3Fg%23h%25i");
    EXPECT_EQ(percentEncodedComponent("caf\xC3\xA9\x7F"), "caf%C3%A9%7F") << "bytes past 0x7F, upper-case hex";

    // Each pair becomes key=value with both sides encoded, joined by "&" in the given order; an
    // empty value still gives "na%20me=".
    std::string body = formEncoded({ { "status", "1+1 = 2 & more" }, { "na me", "" } });
    EXPECT_EQ(body, "status=1%2B1%20%3D%202%20%26%20more&na%20me=");
    EXPECT_EQ(formEncoded({}), "");

    // A "+" is a blank only where forms say so; an escaped plus is always a plus.
    EXPECT_EQ(removingPercentEscapes("a+b%2Bc", true), "a b+c");
    EXPECT_EQ(removingPercentEscapes("a+b%2Bc"), "a+b+c");
    // Malformed escapes are kept in form mode as well; only the "+" changes.
    EXPECT_EQ(removingPercentEscapes("+%zz%4", true), " %zz%4");

    EXPECT_EQ(hexDigitValue('0'), 0);
    EXPECT_EQ(hexDigitValue('f'), 15);
    EXPECT_EQ(hexDigitValue('B'), 11);
    // Anything but 0-9, a-f and A-F gives -1; '/' is 0x2F, just below '0'.
    EXPECT_EQ(hexDigitValue('g'), -1);
    EXPECT_EQ(hexDigitValue('/'), -1);
}

} // namespace
} // namespace kw
