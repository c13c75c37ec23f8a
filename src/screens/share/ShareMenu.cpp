/*
 * Turns the configured choices into an ordered list of actions and titles, and maps an action
 * sheet's button index back to an action by its place in that list.
 */
#include "screens/share/ShareMenu.h"

#include "platform/ui/alerts/ActionSheet.h"

namespace kw {

ShareMenu::ShareMenu(const Choices& choices)
{
    // Entries are added in this fixed order, and a button's index is its place among the entries
    // shown.
    auto add = [&](bool shown, ShareMenuAction action) {
        if (shown)
            m_items.push_back({action, title(action)});
    };
    add(choices.viewInBrowser, ShareMenuAction::ViewInBrowser);
    add(choices.microblog, ShareMenuAction::ShareOnMicroblog);
    add(choices.socialNetwork, ShareMenuAction::ShareOnSocialNetwork);
    add(choices.email, ShareMenuAction::SendInEmail);
    // The favourites entry is a single slot whose action depends on saved.
    add(choices.favorites, choices.saved ? ShareMenuAction::RemoveFromFavorites : ShareMenuAction::AddToFavorites);
}

std::string ShareMenu::title(ShareMenuAction action)
{
    switch (action) {
    case ShareMenuAction::ViewInBrowser:
        return "View in Browser";
    case ShareMenuAction::ShareOnMicroblog:
        return "Share on Twitter";
    case ShareMenuAction::ShareOnSocialNetwork:
        return "Share on Facebook";
    case ShareMenuAction::SendInEmail:
        return "Send in Email";
    case ShareMenuAction::AddToFavorites:
        return "Add to Favorites";
    case ShareMenuAction::RemoveFromFavorites:
        return "Remove from Favorites";
    }
    // Reached only for a value outside the enum.
    return std::string();
}

std::vector<std::string> ShareMenu::titles() const
{
    std::vector<std::string> titles;
    for (auto& item : m_items)
        titles.push_back(item.title);
    return titles;
}

std::shared_ptr<ActionSheet> ShareMenu::actionSheet(std::weak_ptr<ActionSheetDelegate> delegate) const
{
    // No destructive button: the entries are buttons 0 to n-1, "Cancel" is n.
    return ActionSheet::create(std::string(), std::move(delegate), std::string("Cancel"), std::nullopt, titles());
}

std::optional<ShareMenuAction> ShareMenu::actionAt(int buttonIndex) const
{
    // For example, with microblog and email chosen, index 1 gives SendInEmail, while index 2
    // ("Cancel") and any negative index give none.
    if (buttonIndex < 0 || std::size_t(buttonIndex) >= m_items.size())
        return std::nullopt;
    return m_items[std::size_t(buttonIndex)].action;
}

} // namespace kw
