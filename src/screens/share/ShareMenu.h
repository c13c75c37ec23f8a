#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw {

class ActionSheet;
class ActionSheetDelegate;

// What an entry of the share menu does.
enum class ShareMenuAction {
    ViewInBrowser,
    ShareOnMicroblog,
    ShareOnSocialNetwork,
    SendInEmail,
    AddToFavorites,
    RemoveFromFavorites,
};

// The menu the entry screen and the in-app browser show from their action button: the entries
// the app's configuration turns on, in a fixed order, under "Cancel". The titles are only shown;
// a tapped button is told by its place in the menu.
class ShareMenu {
public:
    // Which entries show. The favourites entry adds the story when it is not saved yet, and
    // removes it when it is.
    struct Choices {
        bool viewInBrowser = false;
        bool microblog = false;
        bool socialNetwork = false;
        bool email = false;
        bool favorites = false;
        bool saved = false;
    };
    struct Item {
        ShareMenuAction action;
        std::string title;
    };

    ShareMenu() = default;
    explicit ShareMenu(const Choices& choices);

    static std::string title(ShareMenuAction action);

    const std::vector<Item>& items() const { return m_items; }
    std::vector<std::string> titles() const;
    bool empty() const { return m_items.empty(); }

    // The action sheet showing this menu; its delegate hears the taps.
    std::shared_ptr<ActionSheet> actionSheet(std::weak_ptr<ActionSheetDelegate> delegate) const;
    // The action of the button at `buttonIndex` of that sheet; none for "Cancel" or an index
    // the menu does not have.
    std::optional<ShareMenuAction> actionAt(int buttonIndex) const;

private:
    std::vector<Item> m_items;
};

} // namespace kw
