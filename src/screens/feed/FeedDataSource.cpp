#include "screens/feed/FeedDataSource.h"

#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "feed/model/Feed.h"
#include "feed/store/FeedArchiver.h"
#include "platform/foundation/Log.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/drawing/Image.h"
#include "screens/feed/FeedTableViewController.h"
#include "screens/feed/VarietyTableCell.h"
#include "screens/feed/VarietyView.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kw {

namespace {

// The key an entry's thumbnail is remembered by: its guid (the normaliser gives every entry
// one); the thumbnail address for an entry that somehow has none.
std::string recordKey(const Entry& entry)
{
    return entry.guid().value_or(entry.thumbnail().value_or(""));
}

} // namespace

FeedDataSource::FeedDataSource(std::weak_ptr<FeedTableViewController> tableViewController)
    : m_tableViewController(std::move(tableViewController))
{
}

void FeedDataSource::clearImagesDidDownload()
{
    m_imagesDidDownload.clear();
    m_requestedGuids.clear();
}

int FeedDataSource::numberOfRowsInSection(TableView&, int)
{
    auto screen = m_tableViewController.lock();
    if (!screen || !screen->feed())
        return 0;
    return static_cast<int>(screen->feed()->entryCount());
}

std::shared_ptr<VarietyTableCell> FeedDataSource::rowCell(TableView& tableView)
{
    auto cell = std::dynamic_pointer_cast<VarietyTableCell>(tableView.dequeueReusableCellWithIdentifier(reuseIdentifier));
    if (!cell) {
        const Value& configuration = GlobalVariables::getPlist()["configuration"];
        std::optional<Colour> title;
        std::optional<Colour> summary;
        if (!configuration.isAbsent()) {
            title = readColour(configuration, "row_title_");
            summary = readColour(configuration, "row_desc_");
        }
        cell = std::make_shared<VarietyTableCell>(TableViewCellStyle::Default, title, summary, reuseIdentifier);
    }
    // Rows are laid out for the list's width (wider in landscape).
    cell->setFrame({ 0, 0, tableView.bounds().width(), tableView.rowHeight() });
    return cell;
}

std::shared_ptr<TableViewCell> FeedDataSource::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    auto cell = rowCell(tableView);

    auto screen = m_tableViewController.lock();
    std::shared_ptr<Entry> entry;
    if (screen && screen->feed() && indexPath.row >= 0 && size_t(indexPath.row) < screen->feed()->entryCount())
        entry = screen->feed()->entries()[size_t(indexPath.row)];
    if (entry && entry->thumbnail() && !entry->thumbnailImage() && !m_imagesDidDownload.contains(recordKey(*entry))) {
        auto download = URLDownload::create(*entry->thumbnail(), weak_from_this(), URLDownloadSelector::updateItemWithImageData,
                                            std::to_string(indexPath.row));
        m_requestedGuids[download.get()] = recordKey(*entry);
        m_imagesDidDownload[recordKey(*entry)] = "";
        Application::shared().setNetworkActivityIndicatorVisible(true);
    }
    cell->setupCellWithEntry(entry, tableView.isEditing());
    return cell;
}

std::shared_ptr<const Image> FeedDataSource::fittedThumbnail(const Image& image, double box)
{
    // Only the width is held against the limit: a wide, short picture (a 30 x 20 banner) is still
    // a thumbnail and is enlarged to its box, while a sliver 25 points wide or less is not.
    if (image.width() <= minimumThumbnailSide)
        return nullptr;
    double scale = std::max(image.width() / box, image.height() / box);
    int width = std::max(1, static_cast<int>(std::lround(image.width() / scale)));
    int height = std::max(1, static_cast<int>(std::lround(image.height() / scale)));
    return image.scaledTo(width, height);
}

void FeedDataSource::updateItemWithImageData(const std::vector<std::uint8_t>& data, URLDownload& download, const std::any& tag)
{
    Application::shared().setNetworkActivityIndicatorVisible(false);
    std::optional<std::string> requested;
    if (auto found = m_requestedGuids.find(&download); found != m_requestedGuids.end()) {
        requested = found->second;
        m_requestedGuids.erase(found);
    }
    auto screen = m_tableViewController.lock();
    if (!screen || !screen->feed())
        return;
    auto& entries = screen->feed()->entries();
    auto* text = std::any_cast<std::string>(&tag);
    int row = text ? std::atoi(text->c_str()) : -1;
    // The row the download was asked for, unless the list changed since: then the entry it was
    // asked for, wherever that is now. An entry that left the feed gets nothing.
    if (requested && (row < 0 || size_t(row) >= entries.size() || recordKey(*entries[size_t(row)]) != *requested)) {
        auto moved = std::find_if(entries.begin(), entries.end(), [&](auto& entry) { return recordKey(*entry) == *requested; });
        row = moved == entries.end() ? -1 : int(moved - entries.begin());
    }
    if (row < 0 || size_t(row) >= entries.size())
        return;
    auto& entry = entries[size_t(row)];
    auto image = Image::imageWithData(data);
    auto fitted = image ? fittedThumbnail(*image, VarietyView::thumbnailBox(*entry)) : nullptr;
    if (!fitted)
        return;
    m_imagesDidDownload.erase(recordKey(*entry));
    entry->setThumbnailImage(std::move(fitted));
    // Thumbnails come one per row while the list scrolls: the archive is written once they stop.
    FeedArchiver::archiveWhenQuiet(screen->feed(), screen->feedKey());
    if (auto& table = screen->tableView())
        table->reloadRowsAtIndexPaths({ IndexPath { 0, row } });
}

} // namespace kw
