/*
 * Tests the JSON helpers: parseJSON reads text within a nesting limit and gives either the value
 * or one of two error messages; briefJSON quotes a value as short ASCII text;
 * redactingCredentialMembers replaces the values of credential members.
 */
#include "platform/foundation/JSON.h"

#include <gtest/gtest.h>

#include <string>

namespace kw {
namespace {

// nestedArrays(3) gives "[[[1]]]": depth opening brackets, the inside, then depth closing ones.
std::string nestedArrays(std::size_t depth, const std::string& inside = "1")
{
    return std::string(depth, '[') + inside + std::string(depth, ']');
}

// Answers from outside are read with a nesting limit, so nothing done with a value later (quoting,
// copying, comparing, all of which recurse once a level) can run the stack out. The deepest
// answer refused is the one that crashed the share screen: 200,000 nested arrays, 400 KB.
TEST(JSON, AnswersAreReadWithinTheNestingLimit)
{
    // maximumJSONDepth + 1 nested objects, each level the member "a", show that objects count
    // toward the limit just as arrays do.
    std::string deepObjects;
    for (int i = 0; i < maximumJSONDepth + 1; ++i)
        deepObjects += "{\"a\":";
    deepObjects += "1" + std::string(maximumJSONDepth + 1, '}');
    struct Case {
        const char* what;
        std::string text;
        bool read;
        std::string error;
    };
    // Text past the limit gets the depth error even when, like a million unclosed brackets, it
    // would also fail as JSON; the limit itself still reads.
    const Case cases[] = {
        { "a plain answer", R"([{"first_name":"Ada"}])", true, "" },
        { "a bare number", "42", true, "" },
        { "nested to the limit", nestedArrays(maximumJSONDepth), true, "" },
        { "one level past it", nestedArrays(maximumJSONDepth + 1), false, "the answer nests deeper than 64 levels" },
        { "objects past it", deepObjects, false, "the answer nests deeper than 64 levels" },
        { "the crashing answer", R"({"error_code":)" + nestedArrays(200000) + R"(,"error_msg":"x"})", false, "the answer nests deeper than 64 levels" },
        { "deep and unfinished", std::string(1000000, '['), false, "the answer nests deeper than 64 levels" },
        { "not JSON", "<html>busy</html>", false, "the answer is not JSON" },
        { "cut short", R"({"a":[1,2)", false, "the answer is not JSON" },
        { "nothing", "", false, "the answer is not JSON" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto read = parseJSON(c.text);
        EXPECT_EQ(read.ok(), c.read);
        EXPECT_EQ(read.error(), c.error);
        // Accepted text must give the same value as nlohmann's own parse.
        if (read) {
            EXPECT_EQ(read.value(), nlohmann::json::parse(c.text));
        }
    }
    // The second argument sets the limit: with 1, "[1]" reads and "[[1]]" does not.
    EXPECT_FALSE(parseJSON("[[1]]", 1)) << "a limit of one's own";
    EXPECT_TRUE(parseJSON("[1]", 1));
}

TEST(JSON, BriefQuotesAreShortAndASCII)
{
    EXPECT_EQ(briefJSON(nlohmann::json(104)), "104");
    EXPECT_EQ(briefJSON(nlohmann::json("caf\xC3\xA9")), "\"caf\\u00e9\"");
    // A 500-character string is cut to 100 characters: the quote, 96 x's and "..."; with a limit
    // of 10 the next line keeps seven brackets and "...".
    EXPECT_EQ(briefJSON(nlohmann::json(std::string(500, 'x'))), "\"" + std::string(96, 'x') + "...");
    EXPECT_EQ(briefJSON(nlohmann::json::parse(nestedArrays(60)), 10), "[[[[[[[...");
    EXPECT_EQ(briefJSON(nlohmann::json("\xFF")), "\"\\ufffd\"") << "bytes that are no text are replaced";
}

TEST(JSON, RedactingCredentialMembers)
{
    auto value = nlohmann::json::parse(
        R"({"session_key":"k","uid":5,"secret":"s","expires":0,"inner":[{"access_token":"t","name":"n"}],"api_key":""})");
    auto expected = nlohmann::json::parse(
        R"({"session_key":"[redacted]","uid":5,"secret":"[redacted]","expires":0,"inner":[{"access_token":"[redacted]","name":"n"}],"api_key":""})");
    // String values of session_key, secret and access_token are replaced at any depth, inside
    // arrays too; numbers and the empty api_key value stay.
    EXPECT_EQ(redactingCredentialMembers(value), expected);
}

} // namespace
} // namespace kw
