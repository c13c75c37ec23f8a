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

// Off, a log line costs nothing: its arguments are not evaluated (a line quoting a large answer
// would copy it) and nothing is written. A capture turns logging on while it exists.
TEST(Log, OffMakesNoLineAndEvaluatesNoArgument)
{
    std::vector<std::string> seen;
    auto previousHook = setLogHook([&](const std::string& line) { seen.push_back(line); });
    bool previous = setLoggingEnabled(false);
    int evaluated = 0;
    auto costly = [&] {
        ++evaluated;
        return std::string(1000, 'x');
    };
    KW_LOG_AT(nullptr, "answer %@", costly());
    Logger().say(costly());
    logLine(nullptr, __FILE__, __LINE__, "direct");
    EXPECT_EQ(evaluated, 1) << "only say()'s own argument, made before the call";
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(isLoggingEnabled());
    {
        LogCapture capture;
        EXPECT_TRUE(isLoggingEnabled());
        KW_LOG_AT(nullptr, "answer %@", costly());
        EXPECT_EQ(capture.messages().size(), 1u);
    }
    EXPECT_FALSE(isLoggingEnabled()) << "the capture puts the state back";
    EXPECT_EQ(evaluated, 2);
    EXPECT_FALSE(setLoggingEnabled(previous));
    setLogHook(std::move(previousHook));
    EXPECT_TRUE(isLoggingEnabled());
}

// What a log line shows of addresses, queries and forms that carry credentials: the field stays,
// its value does not; everything else is kept as written.
TEST(Log, CredentialsAreRedacted)
{
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        { "shortener address", "http://api.bit.ly/shorten?version=2.0.1&longUrl=http%3A%2F%2Fg.example%2F%3Fa%3D1&login=gazette&apiKey=R_0123&format=xml",
          "http://api.bit.ly/shorten?version=2.0.1&longUrl=http%3A%2F%2Fg.example%2F%3Fa%3D1&login=gazette&apiKey=[redacted]&format=xml" },
        { "token answer", "oauth_token=T-1&oauth_token_secret=S-1&user_id=7&screen_name=kite_fan",
          "oauth_token=[redacted]&oauth_token_secret=[redacted]&user_id=7&screen_name=kite_fan" },
        { "hand-over query", "session=%7B%22secret%22%3A%22s%22%7D&x=1", "session=[redacted]&x=1" },
        { "password in the address", "https://ann:hunter2@example.com:8443/feed?q=1", "https://ann:[redacted]@example.com:8443/feed?q=1" },
        { "user without password", "https://ann@example.com/", "https://ann@example.com/" },
        { "port, no user", "http://127.0.0.1:8080/a?b=c", "http://127.0.0.1:8080/a?b=c" },
        { "fragment fields", "https://x.example/cb#access_token=abc&expires_in=5", "https://x.example/cb#access_token=[redacted]&expires_in=5" },
        { "encoded and odd names", "API%5FKEY=1&Sig=2&pwd=3&password=4&passwd=5&client_secret=6&oauth_verifier=7&oauth_signature=8",
          "API%5FKEY=[redacted]&Sig=[redacted]&pwd=[redacted]&password=[redacted]&passwd=[redacted]&client_secret=[redacted]"
          "&oauth_verifier=[redacted]&oauth_signature=[redacted]" },
        { "empty and bare fields", "key=&token&name=a", "key=&token&name=a" },
        { "a value holding a question mark", "name=what?&token=t", "name=what?&token=[redacted]" },
        { "plain text", "<html>busy</html>", "<html>busy</html>" },
        { "nothing", "", "" },
    };
    for (auto& c : cases)
        EXPECT_EQ(redactingCredentials(c.text), c.shown) << c.what;
    EXPECT_EQ(redactedSecret("KEY0123456789ABCDEFG"), "[redacted]");
    EXPECT_EQ(redactedSecret(""), "") << "none configured shows as none";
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
