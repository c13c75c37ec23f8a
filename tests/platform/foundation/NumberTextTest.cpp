#include "platform/foundation/NumberText.h"
#include "platform/foundation/UserDefaults.h"

#include "support/CommaDecimalLocale.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace kw {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(NumberText, LeadingDecimalNumber)
{
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        { "1.5", 1.5 },
        { " \t\n\r\f\v-3.5e1xyz", -35 },
        { "+3", 3 },
        { "-.5", -0.5 },
        { "7.", 7 },
        { "12.5 km", 12.5 },
        { "1,5", 1 },
        { "2.5E-1", 0.25 },
        { "5e", 5 },
        { "5e+", 5 },
        { "5E-x", 5 },
        { "0001.250", 1.25 },
        { "4e-320", 4e-320 },
        { "1e999", infinity },
        { "-1e999", -infinity },
        { "0.000001e400", infinity },
        { "1e-999", 0 },
        { "0e99999999999999999999", 0 },
        // Not numbers here, whatever strtod would say.
        { "0x1A", 0 },
        { "inf", std::nullopt },
        { "-infinity", std::nullopt },
        { "nan", std::nullopt },
        { "", std::nullopt },
        { ".", std::nullopt },
        { "-", std::nullopt },
        { "+-1", std::nullopt },
        { "- 1", std::nullopt },
        { "e5", std::nullopt },
        { "\u00A01", std::nullopt },
        { "north", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(leadingDouble(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_TRUE(std::signbit(*leadingDouble("-0"))) << "the sign stays on a zero";
    EXPECT_TRUE(std::signbit(*leadingDouble("-1e-999")));
}

TEST(NumberText, FloatsAreRoundedOnceFromTheText)
{
    // Halfway between two floats, just above: through double this rounds to the even float below.
    EXPECT_EQ(leadingFloat("1.000000059604644775390626"), 1.00000012f);
    EXPECT_EQ(leadingFloat(" 45.256 -71.92"), 45.256f);
    EXPECT_EQ(leadingFloat("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(leadingFloat("1e-50"), 0.0f);
    EXPECT_EQ(leadingFloat("x"), std::nullopt);
}

TEST(NumberText, LeadingInteger)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        { "12abc", 12 },
        { "  -7", -7 },
        { "+7", 7 },
        { "1.9", 1 },
        { "1e3", 1 },
        { "0x10", 0 },
        { "9223372036854775807", std::numeric_limits<std::int64_t>::max() },
        { "9223372036854775808", std::numeric_limits<std::int64_t>::max() },
        { "-9223372036854775808", std::numeric_limits<std::int64_t>::min() },
        { "-99999999999999999999999", std::numeric_limits<std::int64_t>::min() },
        { "", std::nullopt },
        { "-", std::nullopt },
        { ".5", std::nullopt },
        { "YES", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(leadingInteger(c.text), c.expected) << '"' << c.text << '"';
}

// The C library reads "1.5" as 1 in German; the app's own readers must not.
TEST(NumberText, ReadTheSameInACommaLocale)
{
    test::TempFolder folder;
    UserDefaults defaults(folder / "Preferences.plist");
    defaults.setString("ratio", "1.5");

    test::CommaDecimalLocale german;
    ASSERT_TRUE(german.isSet()) << "no " << test::CommaDecimalLocale::name << " locale and localedef could not make one";
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << "the locale reads a decimal comma";
    EXPECT_EQ(leadingDouble("1.5"), 1.5);
    EXPECT_EQ(leadingFloat("1.5"), 1.5f);
    EXPECT_EQ(leadingDouble("1,5"), 1.0);
    EXPECT_EQ(defaults.doubleForKey("ratio"), 1.5);
    EXPECT_EQ(defaults.integerForKey("ratio"), 1);
}

} // namespace
} // namespace kw
