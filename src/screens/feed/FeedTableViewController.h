#pragma once

#include "platform/ui/lists/TableView.h"
#include "screens/feed/FeedViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

class Entry;
class FeedDataSource;
class SegmentedControl;
class TableView;

// A feed module's tab: the feed screen with its list of tall rows (title, summary, date, and a
// thumbnail when the entry has one). A row tap plays the entry's media, opens a nested feed, a
// video page in the in-app browser, or the entry screen.
class FeedTableViewController : public FeedViewController, public TableViewDelegate {
public:
    FeedTableViewController(std::string rssFeedUrl, std::string title);
    ~FeedTableViewController() override;

    static constexpr double rowHeight = 95;
    static constexpr double audioStripHeight = 18;

    const std::shared_ptr<TableView>& tableView() const { return m_tableView; }
    const std::shared_ptr<FeedDataSource>& dataSource() const { return m_dataSource; }
    const std::shared_ptr<View>& mediaPlayerView() const { return m_mediaPlayerView; }
    const std::shared_ptr<SegmentedControl>& changePageButton() const { return m_changePageButton; }
    int currentRow() const { return m_currentRow; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void resize() override;
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;
    void feedParserDoneCallback(std::shared_ptr<Feed> feed) override;
    // The ad manager's word that a banner has arrived.
    void adReceivedCallback();

    void pushDescriptionViewWithIndexPath(const IndexPath& indexPath);
    void feedPressed();
    void webLinkPressed();
    void gotoRootView(const std::string& address);
    void gotoWebpageView(const std::string& address);

    // TableViewDelegate.
    void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) override { return "Remove"; }
    void scrollViewDidScroll(ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) override;

protected:
    // The line saying why a fetch failed heads the list: the rows move down under it.
    void showProblemLine(const std::shared_ptr<Label>& line, bool shown) override;

private:
    // The entry at currentRow(), if the feed has one there.
    std::shared_ptr<Entry> currentEntry() const;
    // The tapped entry's first link, when there is a network to follow it on.
    std::optional<std::string> currentEntryAddress() const;

    std::shared_ptr<TableView> m_tableView;
    std::shared_ptr<FeedDataSource> m_dataSource;
    std::shared_ptr<View> m_mediaPlayerView;
    std::shared_ptr<SegmentedControl> m_changePageButton;
    int m_currentRow = -1;
    bool m_youtubeAtRoot = false;
    bool m_feedAtRoot = false;
};

} // namespace kw
