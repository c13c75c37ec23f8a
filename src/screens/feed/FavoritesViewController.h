#pragma once

#include "feed/store/SavedStories.h"
#include "platform/ui/lists/TableView.h"
#include "screens/common/MasterController.h"

#include <memory>
#include <vector>

namespace kw {

class Image;
class Label;
class TableView;

// The "Favorites" tab: every story the user saved, from all feeds, in the feed rows' look; a row
// opens the story's entry screen. The list is read afresh each time it comes on screen, so a story
// saved or removed on another tab shows as it is now. With nothing saved, a line says how to save.
class FavoritesViewController : public MasterController, public TableViewDataSource, public TableViewDelegate {
public:
    FavoritesViewController();
    ~FavoritesViewController() override;

    static constexpr const char* tabTitle = "Favorites";
    static constexpr const char* emptyText = "No favorites yet. Choose \"Add to Favorites\" in a story's menu to keep it here.";
    // The tab's icon: a star, drawn as the bar's other icons are given (a shape on clear).
    static std::shared_ptr<const Image> tabImage();

    const std::vector<SavedStories::Story>& stories() const { return m_stories; }
    const std::shared_ptr<TableView>& tableView() const { return m_tableView; }
    const std::shared_ptr<Label>& emptyLabel() const { return m_emptyLabel; }

    // Reads the saved stories again and shows them.
    void reloadStories();
    // Pushes the entry screen of the story in that row.
    void openStoryAtRow(int row);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;

    // TableViewDataSource.
    int numberOfRowsInSection(TableView& tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(TableView&, const IndexPath&) override { return false; }
    // TableViewDelegate.
    void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;

private:
    void layout();

    std::vector<SavedStories::Story> m_stories;
    std::shared_ptr<TableView> m_tableView;
    std::shared_ptr<Label> m_emptyLabel;
};

} // namespace kw
