/*
 * The Favorites tab's screen. Each time the view appears, reloadStories reads every saved story
 * through SavedStories::all into m_stories. It then shows either the table or the empty-text
 * label. Rows are built with FeedDataSource::rowCell, so they look like feed rows. A selected row
 * goes through openStoryAtRow, which pushes an EntryViewController for the story's feed and index,
 * with the story's archive title as its feed key. tabImage draws the tab's star icon and uses no
 * screen state.
 */
#include "screens/feed/FavoritesViewController.h"

#include "feed/model/Feed.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/ImageCanvas.h"
#include "platform/ui/lists/TableView.h"
#include "screens/entry/EntryViewController.h"
#include "screens/feed/FeedDataSource.h"
#include "screens/feed/FeedTableViewController.h"
#include "screens/feed/VarietyTableCell.h"

#include <cmath>
#include <numbers>

namespace kw {

FavoritesViewController::FavoritesViewController()
{
    setTitle(std::string(tabTitle));
}

FavoritesViewController::~FavoritesViewController() = default;

std::shared_ptr<const Image> FavoritesViewController::tabImage()
{
    constexpr double side = 30;
    ImageCanvas canvas({side, side});
    // When the canvas cannot be made, the tab gets no icon (a null image).
    if (!canvas.isValid())
        return nullptr;
    // Five points on a circle, every second one joined, with the inner corners at 0.38 of it.
    Path star;
    Point centre {side / 2, side / 2 + 1};
    double outer = side / 2 - 1;
    double inner = outer * 0.38;
    // Ten corners 36 degrees apart, starting straight up at -90 degrees. Even i lie on the outer
    // radius 14 and odd i on the inner radius 5.32, so i = 0 is the top tip at (15, 2).
    for (int i = 0; i < 10; ++i) {
        double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        double radius = i % 2 == 0 ? outer : inner;
        Point p {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
        if (i == 0)
            star.moveTo(p);
        else
            star.lineTo(p);
    }
    star.close();
    canvas.context().fillPath(star, Colour::black());
    return canvas.takeImage();
}

void FavoritesViewController::viewDidLoad()
{
    MasterController::viewDidLoad();
    // shared_from_this requires this controller to be owned by a shared_ptr; the table takes it as
    // both data source and delegate.
    auto self = std::static_pointer_cast<FavoritesViewController>(shared_from_this());
    m_tableView = std::make_shared<TableView>(view()->bounds());
    m_tableView->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    m_tableView->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    // The feed lists' rows, at their height.
    m_tableView->setRowHeight(FeedTableViewController::rowHeight);
    view()->addSubview(m_tableView);

    m_emptyLabel = std::make_shared<Label>();
    m_emptyLabel->setFont(Font::systemFont(15));
    m_emptyLabel->setTextColour(Colour::gray());
    m_emptyLabel->setTextAlignment(TextAlignment::Center);
    m_emptyLabel->setNumberOfLines(0);
    m_emptyLabel->setText(emptyText);
    m_emptyLabel->setHidden(true);
    view()->addSubview(m_emptyLabel);
}

void FavoritesViewController::viewWillAppear(bool animated)
{
    MasterController::viewWillAppear(animated);
    styleModuleBar();
    reloadStories();
}

void FavoritesViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    MasterController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    layout();
    // Rows are laid out for the list's width, as the feed lists' are.
    if (m_tableView)
        m_tableView->reloadData();
}

void FavoritesViewController::layout()
{
    // Before the view loads there are no subviews to place, so rotation or reloading does no
    // layout then.
    if (!isViewLoaded())
        return;
    Rect bounds = view()->bounds();
    m_tableView->setFrame(bounds);
    // The label is inset 20 points on each side and is at most 160 high; on a 320-wide view it is
    // 280 wide.
    m_emptyLabel->setFrame({20, 0, bounds.width() - 40, std::min(bounds.height(), 160.0)});
}

void FavoritesViewController::reloadStories()
{
    m_stories = SavedStories::all();
    // m_stories is refreshed even without a view, so stories() and openStoryAtRow see the current
    // list.
    if (!isViewLoaded())
        return;
    layout();
    // Exactly one of the label and the table is visible: the label only when nothing is saved.
    m_emptyLabel->setHidden(!m_stories.empty());
    m_tableView->setHidden(m_stories.empty());
    m_tableView->reloadData();
}

int FavoritesViewController::numberOfRowsInSection(TableView&, int)
{
    return static_cast<int>(m_stories.size());
}

std::shared_ptr<TableViewCell> FavoritesViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    auto cell = FeedDataSource::rowCell(tableView);
    std::shared_ptr<Entry> entry;
    // A row outside the list leaves entry null, and the null entry is passed to the cell.
    if (indexPath.row >= 0 && size_t(indexPath.row) < m_stories.size()) {
        auto& story = m_stories[size_t(indexPath.row)];
        entry = story.feed->entries()[size_t(story.index)];
    }
    // Thumbnails come from the archive: the feed's own tab downloaded them.
    cell->setupCellWithEntry(entry, tableView.isEditing());
    return cell;
}

void FavoritesViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    // The row is deselected with animation before the entry screen is pushed, so it is no longer
    // highlighted when the user comes back.
    tableView.deselectRowAtIndexPath(indexPath, true);
    openStoryAtRow(indexPath.row);
}

void FavoritesViewController::openStoryAtRow(int row)
{
    // Rows outside the current list are ignored.
    if (row < 0 || size_t(row) >= m_stories.size())
        return;
    auto& story = m_stories[size_t(row)];
    // No previous/next: the neighbours in the story's feed are not the list's neighbours.
    auto entryScreen = std::make_shared<EntryViewController>(story.feed, story.index, false);
    entryScreen->setFeedKey(story.archiveTitle);
    // Without a navigation controller the entry screen is made but never shown.
    if (auto* navigation = navigationController())
        navigation->pushViewController(entryScreen, true);
}

} // namespace kw
