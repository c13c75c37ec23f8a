/*
 * Tests TabOrder's saved tab order: positions accepts a saved name-to-position dictionary only
 * when its names match the module list exactly and its positions are 0 to n−1 with none repeated,
 * and dictionaryForTitles saves each titled tab's index under its title.
 */
#include "shell/TabOrder.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(TabOrder, SavedOrderIsUsedOnlyWhenItDescribesTheModulesExactly)
{
    const std::vector<std::string> modules {"A", "B", "C"};
    using Positions = std::optional<std::vector<std::size_t>>;
    struct Case {
        const char* what;
        Value saved;
        Positions expected;
    };
    const Case cases[] = {
        {"valid: B, C, A", Dictionary {{"A", 2}, {"B", 0}, {"C", 1}}, std::vector<std::size_t> {2, 0, 1}},
        {"nothing saved", Value(), std::nullopt},
        {"a module missing (added since)", Dictionary {{"A", 1}, {"B", 0}}, std::nullopt},
        {"an extra name (module removed since)", Dictionary {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}}, std::nullopt},
        {"extra name in place of a module", Dictionary {{"A", 0}, {"B", 1}, {"D", 2}}, std::nullopt},
        {"position past the end", Dictionary {{"A", 0}, {"B", 1}, {"C", 3}}, std::nullopt},
        {"negative position", Dictionary {{"A", -1}, {"B", 0}, {"C", 1}}, std::nullopt},
        {"two names at one position", Dictionary {{"A", 0}, {"B", 0}, {"C", 2}}, std::nullopt},
        {"position not a number", Dictionary {{"A", "0"}, {"B", 1}, {"C", 2}}, std::nullopt},
        {"not a dictionary", Value::Array {Value("A"), Value("B"), Value("C")}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TabOrder::positions(c.saved, modules), c.expected) << c.what;
}

TEST(TabOrder, DuplicateModuleNamesNeverMatchASavedOrder)
{
    EXPECT_EQ(TabOrder::positions(Dictionary {{"A", 0}, {"B", 1}}, {"A", "A"}), std::nullopt);
}

TEST(TabOrder, SavingLeavesOutTabsWithoutTitles)
{
    // The untitled tabs at indexes 1 and 3 are dropped, and the others keep their original
    // indexes, so A saves as 2, leaving a gap.
    auto saved = TabOrder::dictionaryForTitles({"B", std::nullopt, "A", ""});
    EXPECT_EQ(saved, (Dictionary {{"B", 0}, {"A", 2}}));
    // ... so the next start finds the order incomplete and uses the configured one.
    EXPECT_EQ(TabOrder::positions(saved, {"A", "B", "C"}), std::nullopt);
}

} // namespace
} // namespace kw
