#include "screens/share/ShareMenu.h"

#include "platform/ui/alerts/ActionSheet.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// Every button of the sheet the menu makes maps to the action whose title it shows, whichever
// entries are off, and "Cancel" (or a button the sheet does not have) to no action.
TEST(ShareMenuTest, EachButtonMapsToTheActionItShows)
{
    using A = ShareMenuAction;
    struct Case {
        const char* name;
        ShareMenu::Choices choices;
        std::vector<A> actions;
    };
    const Case cases[] = {
        {"everything, not saved", {true, true, true, true, true, false},
         {A::ViewInBrowser, A::ShareOnMicroblog, A::ShareOnSocialNetwork, A::SendInEmail, A::AddToFavorites}},
        {"the browser's, saved", {false, true, true, true, true, true},
         {A::ShareOnMicroblog, A::ShareOnSocialNetwork, A::SendInEmail, A::RemoveFromFavorites}},
        {"gaps", {true, false, true, false, true, true}, {A::ViewInBrowser, A::ShareOnSocialNetwork, A::RemoveFromFavorites}},
        {"mail only", {false, false, false, true, false, true}, {A::SendInEmail}},
        {"nothing", {}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShareMenu menu(c.choices);
        EXPECT_EQ(menu.empty(), c.actions.empty());
        auto sheet = menu.actionSheet({});
        ASSERT_EQ(sheet->numberOfButtons(), int(c.actions.size()) + 1);
        EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "Cancel");
        EXPECT_FALSE(menu.actionAt(sheet->cancelButtonIndex()));
        EXPECT_FALSE(menu.actionAt(-1));
        EXPECT_FALSE(menu.actionAt(sheet->numberOfButtons()));
        for (int i = 0; i < int(c.actions.size()); ++i) {
            auto action = menu.actionAt(i);
            ASSERT_TRUE(action) << i;
            EXPECT_EQ(*action, c.actions[size_t(i)]) << i;
            EXPECT_EQ(sheet->buttonTitleAtIndex(i), ShareMenu::title(*action)) << i;
        }
    }
}

} // namespace
} // namespace kw
