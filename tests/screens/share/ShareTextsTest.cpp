/*
 * Checks the share screen's text helpers: HTML mail bodies, shortened descriptions, a JSON
 * attachment, tweet text and the per-character limit on typed tweets. The fixture sets the
 * publisher address in the environment before each test body and removes it afterwards, so the
 * credit line and the "properties" member read it. Lengths are checked in characters, with
 * multibyte UTF-8 cases beside plain ASCII ones.
 */
#include "screens/share/ShareTexts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace kw {
namespace {

using namespace ShareTexts;

// The publisher's site as the services settings give it, with a query that needs escaping in HTML.
class ShareTextsTest : public ::testing::Test {
protected:
    // The overwrite flag of 1 replaces any value already in the environment, so each test starts
    // from this address.
    ShareTextsTest() { ::setenv("KITEWING_SERVICE_PUBLISHER_URL", "http://maker.example/apps?from=share&x=1", 1); }
    // Removed so that code running outside this fixture sees no publisher address.
    ~ShareTextsTest() override { ::unsetenv("KITEWING_SERVICE_PUBLISHER_URL"); }
};

// Concatenates piece the given number of times; zero gives an empty string. The cases use it for
// exact lengths, e.g. repeated("a b ", 37) is 148 bytes.
std::string repeated(std::string_view piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST_F(ShareTextsTest, MailBody)
{
    // With false the body ends at the app name; with true it adds a link whose text is the
    // publisher's host alone and whose href has its ampersand escaped.
    EXPECT_EQ(mailBody("River rises", "http://gazette.example/1", "http://gazette.example/1", "Gazette", false),
              "I thought you would find this interesting:<br /><br />River rises - <a href=\"http://gazette.example/1\">"
              "http://gazette.example/1</a><br /><br />Shared from Gazette, a desktop app.");
    EXPECT_EQ(mailBody("River rises", "http://gazette.example/1", "http://gazette.example/1", "Gazette", true),
              "I thought you would find this interesting:<br /><br />River rises - <a href=\"http://gazette.example/1\">"
              "http://gazette.example/1</a><br /><br />Shared from Gazette, a desktop app made with "
              "<a href=\"http://maker.example/apps?from=share&amp;x=1\">maker.example</a>");

    // Markup in a title, a quote in an address and an ampersand in the app's name stay text: the
    // body holds exactly the one link it was meant to.
    std::string body = mailBody("<b>Bold</b> & \"quoted\"", "http://x.example/?a=1&b=\"><script>", "link <text>", "Tom & Jerry's", false);
    EXPECT_NE(body.find("&lt;b&gt;Bold&lt;/b&gt; &amp; &quot;quoted&quot; - "), std::string::npos) << body;
    EXPECT_NE(body.find("<a href=\"http://x.example/?a=1&amp;b=&quot;&gt;&lt;script&gt;\">link &lt;text&gt;</a>"), std::string::npos) << body;
    EXPECT_NE(body.find("Shared from Tom &amp; Jerry&apos;s, a desktop app."), std::string::npos) << body;
    // This check shows that no markup from the inputs reached the body unescaped.
    EXPECT_EQ(body.find("<script"), std::string::npos);
}

TEST_F(ShareTextsTest, ShortenedDescription)
{
    // The only blank is at index 10, and the whole text is 151 characters, one over the limit.
    const std::string blankAt10 = repeated("x", 10) + " " + repeated("y", 140);
    struct Case {
        const char* name;
        std::string description;
        std::string expected;
    };
    // Traces: "exactly 150" is 148 + 2 characters and stays whole; with no blank the result is
    // empty; a blank at index 149 is still inside the cut, but one at index 150 is not, so the cut
    // falls back to index 100; a leading blank cuts at 0 and leaves only "..."; the last case is
    // 120 + 1 + 40 = 161 characters, cut at the blank at character 120.
    const Case cases[] = {
        {"empty", "", ""},
        {"exactly 150", repeated("a b ", 37) + "ab", repeated("a b ", 37) + "ab"},
        {"151, only blank at 10", blankAt10, repeated("x", 10) + "..."},
        {"151, no blank", repeated("z", 151), ""},
        {"blank at position 149 counts", repeated("w", 149) + " tail", repeated("w", 149) + "..."},
        {"blank at 150 is past the cut", repeated("v", 100) + " " + repeated("v", 49) + " end", repeated("v", 100) + "..."},
        {"leading blank only", " " + repeated("u", 160), "..."},
        // 150 two-byte characters are 300 bytes and no longer than the limit.
        {"150 characters of two bytes", repeated("\xC3\xA9", 150), repeated("\xC3\xA9", 150)},
        {"cut counts characters", repeated("\xC3\xA9", 120) + " " + repeated("\xE2\x82\xAC", 40), repeated("\xC3\xA9", 120) + "..."},
    };
    for (auto& c : cases) {
        // Names the failing case in gtest's output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shortenedDescription(c.description), c.expected);
    }
}

TEST_F(ShareTextsTest, FacebookAttachmentIsJSONWithTheMembersInOrder)
{
    // The members come in a fixed order, the media entry repeats the link as its href, and an
    // empty image address still yields an empty "src".
    EXPECT_EQ(facebookAttachment("T", "http://l.example/", "D", "http://i.example/t.jpg", false),
              "{\"name\":\"T\",\"href\":\"http://l.example/\",\"description\":\"D\",\"media\":[{\"type\":\"image\","
              "\"src\":\"http://i.example/t.jpg\",\"href\":\"http://l.example/\"}]}");
    // With true a "properties" member is added, holding the host as text and the publisher address
    // unescaped, since JSON strings need no HTML escaping.
    EXPECT_EQ(facebookAttachment("T", "http://l.example/", "D", "", true),
              "{\"name\":\"T\",\"href\":\"http://l.example/\",\"description\":\"D\",\"media\":[{\"type\":\"image\","
              "\"src\":\"\",\"href\":\"http://l.example/\"}],\"properties\":{\"Brought to you by\":{\"text\":\"maker.example\","
              "\"href\":\"http://maker.example/apps?from=share&x=1\"}}}");

    // Quotes, backslashes, line breaks and non-ASCII text come back as given; a stray byte does
    // not stop the attachment from being made.
    const std::string title = "He said \"rain\" \\ then\nleft \xC3\xA9t\xC3\xA9";
    // Parsing the result back compares values rather than one particular escaping of them.
    auto parsed = nlohmann::json::parse(facebookAttachment(title, "http://l.example/?a=\"b\"", "desc \xFF end", "", false));
    EXPECT_EQ(parsed["name"], title);
    EXPECT_EQ(parsed["href"], "http://l.example/?a=\"b\"");
    EXPECT_EQ(parsed["media"][0]["href"], "http://l.example/?a=\"b\"");
    // The invalid byte is replaced in the output rather than making the call fail.
    EXPECT_EQ(parsed["description"], "desc \xEF\xBF\xBD end");
}

TEST_F(ShareTextsTest, Tweet)
{
    struct Case {
        const char* name;
        std::string title;
        std::string address;
        std::string expectedTitle;
    };
    // Addresses of 1, 20 and 17 + 119 = 136 characters.
    const std::string a1 = "h";
    const std::string a20 = "http://g.example/123";
    const std::string a136 = "http://g.example/" + repeated("p", 119);
    // The room for a title is 140 minus ": " minus the address minus "...": for a20 that is 140 -
    // 2 - 20 - 3 = 115, for a1 it is 134, for 135 characters it is 0, and for 136 it is negative,
    // so the title is left whole.
    const Case cases[] = {
        {"short", "River rises", a20, "River rises"},
        {"address of 1, title of 150", repeated("t", 150), a1, repeated("t", 134) + "..."},
        {"title of exactly the room", repeated("t", 115), a20, repeated("t", 115)},
        {"one past the room", repeated("t", 116), a20, repeated("t", 115) + "..."},
        {"address past 135: never cut", repeated("t", 150), a136, repeated("t", 150)},
        {"address of 135: no room", "Title", repeated("q", 135), "..."},
        {"characters, not bytes", repeated("\xC3\xA9", 116), a20, repeated("\xC3\xA9", 115) + "..."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tweet result = tweet(c.title, c.address);
        EXPECT_EQ(result.title, c.expectedTitle);
        // Whether cut or not, the text is the title, ": " and the address.
        EXPECT_EQ(result.text, c.expectedTitle + ": " + c.address);
        // A cut title leaves a text of exactly 140 characters.
        if (result.title != c.title) {
            EXPECT_EQ(characterCount(result.text), tweetLimit);
        }
    }
}

TEST_F(ShareTextsTest, TypingKeepsTheFirst140Characters)
{
    // The first 141 three-byte characters are cut to 140 characters, 420 bytes; a single four-byte
    // character is kept whole, not split.
    EXPECT_EQ(limitedTweetText(repeated("k", 141)), repeated("k", 140));
    EXPECT_EQ(limitedTweetText(repeated("k", 140)), repeated("k", 140));
    EXPECT_EQ(limitedTweetText(repeated("\xE2\x82\xAC", 141)), repeated("\xE2\x82\xAC", 140));
    EXPECT_EQ(limitedTweetText("\xF0\x9F\x8C\x8A"), "\xF0\x9F\x8C\x8A");
    // One character each of one, two, three and four bytes: 10 bytes, 4 characters.
    EXPECT_EQ(characterCount("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\x8A"), 4u);
}

} // namespace
} // namespace kw
