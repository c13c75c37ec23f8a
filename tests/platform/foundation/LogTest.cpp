#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace kw {
namespace {

TEST(Format, ConversionsAndAbsentTexts)
{
    std::optional<std::string> absent;
    std::optional<std::string> present = "x";
    const char* nullText = nullptr;
    struct Case {
        std::string got;
        std::string expected;
    };
    Case cases[] = {
        { stringWithFormat("## the path is going to be %@", std::string("/b/global.plist")), "## the path is going to be /b/global.plist" },
        { stringWithFormat("%@ and %@", absent, present), "(null) and x" },
        { stringWithFormat("%s|%@", nullText, nullText), "(null)|(null)" },
        { stringWithFormat("%d items, %ld more, %u left", 3, -7L, 9u), "3 items, -7 more, 9 left" },
        { stringWithFormat("%05.1f%%", 3.14159), "003.1%" },
        { stringWithFormat("%x %X %o", 255, 255, 8), "ff FF 10" },
        { stringWithFormat("[%-5@][%5@][%.2@]", "ab", "ab", "abcdef"), "[ab   ][   ab][ab]" },
        { stringWithFormat("%@ %@", 42, 2.5), "42 2.5" },
        { stringWithFormat("%c%c", 'o', 'k'), "ok" },
        { stringWithFormat("%p %p", static_cast<const void*>(nullptr), reinterpret_cast<const void*>(0x1f)), "0x0 0x1f" },
        { stringWithFormat("missing: %@ %d", "one"), "missing: one 0" },
        { stringWithFormat("trailing %"), "trailing %" },
        { stringWithFormat("%*d|%.*f", 4, 7, 2, 1.0), "   7|1.00" },
        { stringWithFormat("unknown %k stays"), "unknown %k stays" },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(Format, LongOutputIsNotTruncated)
{
    std::string big(5000, 'a');
    EXPECT_EQ(stringWithFormat("<%@>", big), "<" + big + ">");
    EXPECT_EQ(stringWithFormat("%300d", 1).size(), 300u);
}

struct Logger {
    void say(const std::string& what) { KW_LOG("said %@", what); }
};

TEST(Log, LineHasAddressFileLineAndMessage)
{
    LogCapture capture;
    Logger logger;
    logger.say("hello");
    int line = __LINE__ - 1;
    (void)line;
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The address of the object, the file name without folders, the line of the KW_LOG call.
    std::regex form(R"(<0x[0-9a-f]+ LogTest\.cpp:\((\d+)\)> said hello)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, form)) << lines[0];
    char expected[32];
    std::snprintf(expected, sizeof expected, "<%p ", static_cast<void*>(&logger));
    EXPECT_EQ(lines[0].rfind(expected, 0), 0u) << lines[0];
    EXPECT_EQ(capture.messages(), std::vector<std::string> { "said hello" });
}

TEST(Log, OutsideAnObjectTheAddressIsZero)
{
    LogCapture capture;
    KW_LOG_AT(nullptr, "error initializing global variables is %@", std::optional<std::string>());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].rfind("<0x0 LogTest.cpp:(", 0), 0u);
    EXPECT_TRUE(capture.containsMessage("error initializing global variables is (null)"));
}

TEST(Log, NestedCaptureRestoresTheOuterOne)
{
    LogCapture outer;
    {
        LogCapture inner;
        KW_LOG_AT(nullptr, "inner");
        EXPECT_EQ(inner.messages().size(), 1u);
    }
    KW_LOG_AT(nullptr, "outer");
    EXPECT_EQ(outer.messages(), std::vector<std::string> { "outer" });
}

TEST(LogThreads, LinesFromManyThreadsArriveWhole)
{
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                KW_LOG_AT(nullptr, "thread %d line %d", t, i);
        });
    }
    for (auto& thread : threads)
        thread.join();
    auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 800u);
    std::regex form(R"(thread \d line \d+)");
    for (auto& m : messages)
        EXPECT_TRUE(std::regex_match(m, form)) << m;
}

} // namespace
} // namespace kw
