/*
 * Checks that MD5::hash returns the digest of a string's UTF-8 bytes as 32 upper-case hex digits,
 * compared against fixed expected digests, and that the text it hashes ends at its first NUL byte.
 */
#include "platform/crypto/MD5.h"

#include <gtest/gtest.h>

#include <string>

namespace kw {
namespace {

TEST(MD5, HashIsUpperCaseHexOfTheUTF8Bytes)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        { "abc", "900150983CD24FB0D6963F7D28E17F72" },
        { "", "D41D8CD98F00B204E9800998ECF8427E" },
        { "The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6" },
        // Non-ASCII text is digested as UTF-8, not as UTF-16 or Latin-1.
        { "Caf\u00E9", "4655BD14EEBFAF444E5B33D6851DBBD0" },
        { "http://example.com/feed.xml?a=1&b=\u00FC", "D592347BE112F7EAABFA71EA6E2B4643" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MD5::hash(c.text), c.expected) << c.text;
}

TEST(MD5, TextCountsOnlyUpToTheFirstNul)
{
    // The seven-byte string holds a NUL right after "abc", so it must hash the same as "abc"
    // alone; on the next line a leading NUL leaves nothing, so the result is the same digest as
    // the empty-text case above.
    EXPECT_EQ(MD5::hash(std::string("abc\0def", 7)), MD5::hash("abc"));
    EXPECT_EQ(MD5::hash(std::string("\0abc", 4)), "D41D8CD98F00B204E9800998ECF8427E");
}

} // namespace
} // namespace kw
