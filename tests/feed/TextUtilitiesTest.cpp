#include "feed/parse/GeoParser.h"
#include "feed/text/FeedText.h"
#include "feed/text/HTMLEntitiesConverter.h"
#include "feed/text/XMLEntities.h"

#include "platform/foundation/Log.h"
#include "support/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kw {
namespace {

const std::string unknownEntityMessage = "Please add this entity to our dictionary: ";

size_t unknownEntityLines(const LogCapture& capture)
{
    auto messages = capture.messages();
    return static_cast<size_t>(std::count_if(messages.begin(), messages.end(), [](const std::string& message) {
        return message.starts_with(unknownEntityMessage);
    }));
}

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

TEST(HTMLEntitiesConverter, ReplacesKnownReferencesTheAppsOwnWay)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        { "Caf&eacute; &amp; Bar", "Caf\u00E9 & Bar" },
        { "Barnes &amp; Noble &#038; Co &#38; Sons", "Barnes & Noble & Co & Sons" },
        { "&#8217;", "'" },
        { "&rsquo;", "'" },
        { "&lsquo;", "\u2018" },
        { "a&#8820;b&#8821;c", "abc" },
        { "&#160;", "\u00A0" },
        { "&nbsp;", " " },
        { "&ndash;", "-" },
        { "&shy;", "-" },
        { "&#8211;", "\u2013" },
        { "&#8221;", "\"" },
        { "&#8220;", "\u201C" },
        { "&rdquo;", "\u201D" },
        { "&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>" },
        // Text before the reference that is not ASCII must not shift where the reference is found.
        { "\u00C6r\u00F8 \u2014 caf&eacute; &euro;5", "\u00C6r\u00F8 \u2014 caf\u00E9 \u20AC5" },
        // One pass from left to right: what a replacement produces is not looked at again, so a
        // feed that escaped twice shows what it escaped, whichever references come first.
        { "&#38;lt;", "&lt;" },
        { "&#38;amp;", "&amp;" },
        { "&amp;lt;b&amp;gt;", "&lt;b&gt;" },
        { "&amp;amp;", "&amp;" },
        { "&lt;&amp;lt;", "<&lt;" },
        { "&amp;eacute; &eacute;", "&eacute; \u00E9" },
        { "&amp;&amp;;", "&&;" },
        // An ampersand that starts no reference stays, and the reference after it is still found.
        { "AT&T &amp; R&D", "AT&T & R&D" },
        { "&&amp;", "&&" },
        { "a &amp", "a &amp" },
        { repeated("&hellip;", 1000), repeated("\u2026", 1000) },
        { "Tom & Jerry; no references", "Tom & Jerry; no references" },
        { "", "" },
    };
    HTMLEntitiesConverter converter;
    LogCapture capture;
    for (const Case& c : cases)
        EXPECT_EQ(converter.convertEntiesInString(c.input), c.expected) << c.input;
    EXPECT_EQ(unknownEntityLines(capture), 0u);
}

TEST(HTMLEntitiesConverter, EveryTableRowIsFoundAndReplaced)
{
    const auto& table = HTMLEntitiesConverter::knownEntities();
    EXPECT_EQ(table.size(), 71u);
    HTMLEntitiesConverter converter;
    LogCapture capture;
    // A key the reference pattern cannot match (a stray space, a missing semicolon) would never
    // be replaced.
    for (const auto& [reference, replacement] : table)
        EXPECT_EQ(converter.convertEntiesInString("<" + reference + ">"), "<" + replacement + ">") << reference;
    EXPECT_EQ(unknownEntityLines(capture), 0u);
}

TEST(HTMLEntitiesConverter, UnknownReferencesStayAndAreLoggedOncePerCall)
{
    struct Case {
        std::string input;
        std::string expected;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        // Keys are case-sensitive.
        { "&AMP;", "&AMP;", { "&AMP;" } },
        { "&Uacute;", "&Uacute;", { "&Uacute;" } },
        { "&;", "&;", { "&;" } },
        // Numbers are not decoded: only the table's own numeric references are known.
        { "&#8216;quoted&#8217;", "&#8216;quoted'", { "&#8216;" } },
        { "&#x2019;", "&#x2019;", { "&#x2019;" } },
        { "Caf&eacute; &bogus; &#1;", "Caf\u00E9 &bogus; &#1;", { "&bogus;", "&#1;" } },
        { repeated("x&#8216;", 500), repeated("x&#8216;", 500), { "&#8216;" } },
    };
    HTMLEntitiesConverter converter;
    for (const Case& c : cases) {
        LogCapture capture;
        EXPECT_EQ(converter.convertEntiesInString(c.input), c.expected) << c.input;
        for (const std::string& reference : c.logged)
            EXPECT_TRUE(capture.containsMessage(unknownEntityMessage + reference)) << c.input;
        EXPECT_EQ(unknownEntityLines(capture), c.logged.size()) << c.input;
    }

    // Once per call, not once per process: the next entry with the same reference logs it again.
    LogCapture capture;
    converter.convertEntiesInString("&#8216;");
    converter.convertEntiesInString("&#8216;");
    EXPECT_EQ(unknownEntityLines(capture), 2u);
}

TEST(HTMLEntitiesConverter, AbsentTextStaysAbsent)
{
    HTMLEntitiesConverter converter;
    EXPECT_EQ(converter.convertEntiesInString(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(converter.convertEntiesInString(std::optional<std::string>("")), std::optional<std::string>(""));
    EXPECT_EQ(converter.convertEntiesInString(std::optional<std::string>("&quot;x&quot;")), std::optional<std::string>("\"x\""));
}

// The feed queue parses two feeds at once, so the first two converters may be made together.
TEST(HTMLEntitiesConverterThreads, FirstConvertersMadeConcurrentlyShareOneTable)
{
    constexpr int threadCount = 2;
    std::latch start(threadCount);
    const HTMLEntitiesConverter::EntityTable* tables[threadCount] = {};
    std::vector<std::string> results[threadCount];
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            HTMLEntitiesConverter converter;
            tables[t] = &HTMLEntitiesConverter::knownEntities();
            for (int i = 0; i < 50; ++i)
                results[t].push_back(converter.convertEntiesInString("Caf&eacute; &#8216;" + std::to_string(i) + "&rsquo;"));
        });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_EQ(tables[0]->size(), 71u);
    for (int t = 0; t < threadCount; ++t) {
        ASSERT_EQ(results[t].size(), 50u);
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(results[t][static_cast<size_t>(i)], "Caf\u00E9 &#8216;" + std::to_string(i) + "'");
    }
    EXPECT_EQ(unknownEntityLines(capture), 100u);
}

TEST(XMLEntities, EncodesTheFiveSpecialCharactersOnly)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        { "He said \"it's\" & left", "He said &quot;it&apos;s&quot; &amp; left" },
        { "<a href='x'>", "&lt;a href=&apos;x&apos;&gt;" },
        // Already encoded text is encoded again.
        { "&amp;", "&amp;amp;" },
        { "line one\nline two\r\n\tend", "line one\nline two\r\n\tend" },
        { "Caf\u00E9 \u2014 \u201Cquoted\u201D \\ /", "Caf\u00E9 \u2014 \u201Cquoted\u201D \\ /" },
        { "", "" },
        { std::string("a\0<", 3), std::string("a\0&lt;", 6) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringByEncodingXMLEntities(c.input), c.expected) << c.input;
    EXPECT_EQ(stringByEncodingXMLEntities(std::optional<std::string>()), std::nullopt);
}

TEST(FeedText, TrimsUnicodeWhiteSpaceAndLineBreaks)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        { " \t\r\n title \n", "title" },
        { "\u00A0\u2028Caf\u00E9\u3000\u2029", "Caf\u00E9" },
        { "a \u00A0 b", "a \u00A0 b" },
        { "\u00A0", "" },
        // A stray byte is not white space and stops the trim; the half character stays.
        { "\xC2 x \xC2", "\xC2 x \xC2" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimWhitespaceAndNewlines(c.input), c.expected) << c.input;
}

// Feeds write coordinates with a decimal point whatever language the device speaks.
TEST(FeedText, CoordinatesReadTheSameInACommaLocale)
{
    test::CommaDecimalLocale german;
    ASSERT_TRUE(german.isSet()) << "no " << test::CommaDecimalLocale::name << " locale and localedef could not make one";
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << "the locale reads a decimal comma";
    EXPECT_EQ(GeoParser::floatValue("1.5"), 1.5f);
    EXPECT_EQ(GeoParser::floatValue("\n\u00A0 -71.92\n"), -71.92f);
}

} // namespace
} // namespace kw
