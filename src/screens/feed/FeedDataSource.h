#pragma once

#include "feed/fetch/URLDownload.h"
#include "platform/ui/lists/TableView.h"

#include <map>
#include <memory>
#include <string>

namespace kw {

class FeedTableViewController;
class VarietyTableCell;

// Fills a feed list with one row per entry of its screen's feed and fetches the rows' thumbnails
// on the shared download queue as they first show. A thumbnail is fitted to its box (enlarged or
// reduced so its longer side is the box), kept on the entry and archived with the feed. The
// screen owns the data source; downloads hold it weakly, so a thumbnail that arrives after the
// screen went away is dropped.
class FeedDataSource : public TableViewDataSource,
                       public URLDownloadReceiver,
                       public std::enable_shared_from_this<FeedDataSource> {
public:
    explicit FeedDataSource(std::weak_ptr<FeedTableViewController> tableViewController);

    static constexpr const char* reuseIdentifier = "VarietyCell";
    // A thumbnail must be wider than this to be kept.
    static constexpr int minimumThumbnailSide = 25;

    // Entries (by guid) whose thumbnail is being downloaded, or was dropped as too small: none of
    // them is asked for again until the screen leaves and this is emptied.
    const std::map<std::string, std::string>& imagesDidDownload() const { return m_imagesDidDownload; }
    void clearImagesDidDownload();

    // A feed row from the list's reusable ones, or a new one in the configuration's row colours,
    // sized to the list's width; the caller sets it up with its entry.
    static std::shared_ptr<VarietyTableCell> rowCell(TableView& tableView);

    int numberOfRowsInSection(TableView& tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(TableView&, const IndexPath&) override { return false; }

    void updateItemWithImageData(const std::vector<std::uint8_t>& data, URLDownload& download, const std::any& tag) override;

    // The thumbnail as a row shows it: the longer side exactly `box`; nothing for an image 25
    // points wide or less.
    static std::shared_ptr<const Image> fittedThumbnail(const Image& image, double box);

private:
    std::weak_ptr<FeedTableViewController> m_tableViewController;
    std::map<std::string, std::string> m_imagesDidDownload;
    // Which entry each download under way was asked for: the tag is the row, and the rows may
    // have moved by the time it arrives (a merge put fresh entries on top).
    std::map<const URLDownload*, std::string> m_requestedGuids;
};

} // namespace kw
