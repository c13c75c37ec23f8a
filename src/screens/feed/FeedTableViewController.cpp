/*
 * Puts a table list of feed entries into the feed screen and routes row taps. viewDidLoad builds
 * the list, the change-page button and a hidden media strip, and installs the list as the base
 * class's scroll view before the base class sets up the refresh header. resize picks the list
 * height from orientation and ad state and then lets the base class lay out around that list. A
 * row tap plays the entry's media, or it passes the row to pushDescriptionViewWithIndexPath. That
 * method looks at the entry's first link and opens the in-app browser, a nested feed screen, or
 * the entry screen. The chosen row is kept in m_currentRow, which currentEntry and the address
 * helpers read later.
 */
#include "screens/feed/FeedTableViewController.h"

#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "app/HeaderBackground.h"
#include "app/NetworkCheck.h"
#include "feed/model/Feed.h"
#include "platform/foundation/Log.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/SegmentedControl.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/lists/TableView.h"
#include "screens/browser/WebpageViewController.h"
#include "screens/entry/EntryViewController.h"
#include "screens/feed/FeedDataSource.h"

#include <algorithm>

namespace kw {

namespace {

// Video pages are opened in the in-app browser rather than as an entry: a link to a watch page
// is one whose address holds this host followed by "/watch".
constexpr const char* videoSiteHost = "www.youtube.com";

// The host plus "/watch" may appear anywhere in the address, so a query string or fragment
// containing it also counts.
bool isVideoPage(const std::string& href)
{
    return href.find(std::string(videoSiteHost) + "/watch") != std::string::npos;
}

// Substring matching lets suffixed types such as "application/rss+xml" count as feeds.
bool isFeedType(const std::string& type)
{
    return type.find("application/rss") != std::string::npos || type.find("application/rdf") != std::string::npos
        || type.find("application/atom") != std::string::npos;
}

} // namespace

FeedTableViewController::FeedTableViewController(std::string rssFeedUrl, std::string title)
    : FeedViewController(std::move(rssFeedUrl), std::move(title))
{
}

FeedTableViewController::~FeedTableViewController() = default;

void FeedTableViewController::viewDidLoad()
{
    // shared_from_this requires that this controller is already owned by a shared_ptr. The data
    // source and the delegate slot both take that shared pointer.
    auto self = std::static_pointer_cast<FeedTableViewController>(shared_from_this());
    m_tableView = std::make_shared<TableView>(view()->bounds());
    m_dataSource = std::make_shared<FeedDataSource>(self);
    m_tableView->setDataSource(m_dataSource);
    m_tableView->setRowHeight(rowHeight);
    m_tableView->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    // The list can be pulled down for a refresh however few rows it has.
    m_tableView->setAlwaysBounceVertical(true);
    setInternalScrollView(m_tableView);
    view()->addSubview(m_tableView);

    m_currentRow = -1;
    m_youtubeAtRoot = false;
    m_feedAtRoot = false;

    m_changePageButton = std::make_shared<SegmentedControl>(
        std::vector<std::shared_ptr<const Image>> { Image::imageNamed("up.png"), Image::imageNamed("down.png") });
    m_changePageButton->setStyle(SegmentedControlStyle::Bar);
    m_changePageButton->setMomentary(true);
    m_changePageButton->setFrame({ 110, 7, 100, 30 });

    m_mediaPlayerView = std::make_shared<View>(Rect { 0, 0, view()->bounds().width(), audioStripHeight });
    m_mediaPlayerView->setHidden(true);
    setAudioView(m_mediaPlayerView);
    view()->addSubview(m_mediaPlayerView);

    FeedViewController::viewDidLoad();
}

void FeedTableViewController::resize()
{
    if (!isViewLoaded())
        return;
    // The list heights are 251 in landscape, 318 in portrait once an ad has arrived and the config
    // uses advertising, and 367 otherwise. The strip sits on the list's bottom edge, for example
    // at y = 367 − 18 = 349.
    double height;
    if (isLandscape(Application::shared().deviceOrientation()))
        height = 251;
    else if (!beforeAdLoaded() && usesAdvertising(GlobalVariables::getPlist()))
        height = 318;
    else
        height = 367;
    double width = view()->bounds().width();
    m_mediaPlayerView->setFrame({ 0, height - audioStripHeight, width, audioStripHeight });
    m_tableView->setFrame({ 0, 0, width, height });
    m_tableView->reloadData();
    // The base resize runs last because it places the refresh header and the progress bar from the
    // list frame set just above.
    FeedViewController::resize();
}

void FeedTableViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    FeedViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    resize();
}

void FeedTableViewController::feedParserDoneCallback(std::shared_ptr<Feed> feed)
{
    // The base merge runs first, so the reload shows the merged entries.
    FeedViewController::feedParserDoneCallback(std::move(feed));
    if (m_tableView)
        m_tableView->reloadData();
}

void FeedTableViewController::showProblemLine(const std::shared_ptr<Label>& line, bool shown)
{
    // The line becomes the table's header, so the rows move down instead of lying under the line
    // as they do in the base version.
    if (m_tableView)
        m_tableView->setTableHeaderView(shown ? line : nullptr);
}

void FeedTableViewController::adReceivedCallback()
{
    // Clearing the flag lets resize choose the shorter 318 height when advertising is on.
    setBeforeAdLoaded(false);
    resize();
}

void FeedTableViewController::viewWillDisappear(bool animated)
{
    if (m_dataSource)
        m_dataSource->clearImagesDidDownload();
    FeedViewController::viewWillDisappear(animated);
}

void FeedTableViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    m_currentRow = indexPath.row;
    if (!feed() || feed()->entryCount() == 0 || size_t(indexPath.row) >= feed()->entryCount()) {
        // Rows past the feed's entries do nothing. This covers a missing feed and an empty feed.
        tableView.deselectRowAtIndexPath(indexPath, false);
        return;
    }
    auto& entry = feed()->entries()[size_t(indexPath.row)];
    if (auto media = entry->getMediaLink()) {
        if (media->isAudio())
            playAudioWithLink(*media);
        else
            playVideoWithLink(*media);
        // The row is reloaded in place and no screen is pushed.
        tableView.reloadRowsAtIndexPaths({ indexPath });
        return;
    }
    pushDescriptionViewWithIndexPath(indexPath);
}

void FeedTableViewController::accessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath& indexPath)
{
    pushDescriptionViewWithIndexPath(indexPath);
}

void FeedTableViewController::pushDescriptionViewWithIndexPath(const IndexPath& indexPath)
{
    // The row is recorded before the bounds check, because feedPressed and webLinkPressed read it
    // through currentEntry.
    m_currentRow = indexPath.row;
    if (!feed() || size_t(indexPath.row) >= feed()->entryCount())
        return;
    auto& entry = feed()->entries()[size_t(indexPath.row)];
    // Only the first link is examined, and a video address wins over a feed type. Without
    // internet, either kind of row opens nothing, because the flags still block the entry screen.
    if (entry->links() && !entry->links()->empty()) {
        auto& link = *entry->links()->front();
        if (link.href() && isVideoPage(*link.href())) {
            m_youtubeAtRoot = true;
            webLinkPressed();
        } else if (link.type() && isFeedType(*link.type())) {
            m_feedAtRoot = true;
            feedPressed();
        }
    }
    if (!m_youtubeAtRoot && !m_feedAtRoot) {
        KW_LOG("entries for feed controller %@", static_cast<const void*>(feed().get()));
        auto entryScreen = std::make_shared<EntryViewController>(feed(), indexPath.row, !m_mediaPlayerView->isHidden());
        entryScreen->setChangePageButton(m_changePageButton);
        entryScreen->setFeedKey(feedKey());
        if (auto* navigation = navigationController())
            navigation->pushViewController(entryScreen, true);
    }
    // Both flags are cleared so that the next tap starts undecided.
    m_youtubeAtRoot = false;
    m_feedAtRoot = false;
}

std::shared_ptr<Entry> FeedTableViewController::currentEntry() const
{
    // m_currentRow is -1 until the first tap, and that value gives no entry.
    if (!feed() || m_currentRow < 0 || size_t(m_currentRow) >= feed()->entryCount())
        return nullptr;
    return feed()->entries()[size_t(m_currentRow)];
}

std::optional<std::string> FeedTableViewController::currentEntryAddress() const
{
    // Offline, neither kind of link is followed.
    if (!NetworkCheck::hasInternet())
        return std::nullopt;
    auto entry = currentEntry();
    if (!entry || !entry->links() || entry->links()->empty())
        return std::nullopt;
    // A first link without an href gives an empty string rather than no address.
    return entry->links()->front()->href().value_or("");
}

void FeedTableViewController::feedPressed()
{
    if (auto address = currentEntryAddress())
        gotoRootView(*address);
}

void FeedTableViewController::webLinkPressed()
{
    if (auto address = currentEntryAddress())
        gotoWebpageView(*address);
}

void FeedTableViewController::gotoRootView(const std::string& address)
{
    auto entry = currentEntry();
    // The entry title becomes the nested screen's archive key with spaces turned to underscores,
    // for example "Top News" becomes "Top_News". Its displayed title is then cleared.
    std::string title = entry ? entry->title().value_or("") : "";
    std::replace(title.begin(), title.end(), ' ', '_');
    auto nested = std::make_shared<FeedTableViewController>(address, title);
    nested->setTitle(std::string());
    if (auto* navigation = navigationController())
        navigation->pushViewController(nested, true);
}

void FeedTableViewController::gotoWebpageView(const std::string& address)
{
    // The browser is a shared instance, reconfigured on each call with this feed, row and address.
    auto browser = WebpageViewController::shared();
    auto* navigation = navigationController();
    if (!browser || !navigation) {
        KW_LOG("no in-app browser for story %d: %@", m_currentRow, address);
        return;
    }
    if (!WebpageViewController::admitsAddress(address))
        return;
    browser->setFeed(feed());
    browser->setFeedKey(feedKey());
    browser->setStoryIndex(m_currentRow);
    browser->setEntryURL(address);
    browser->setParentController(WebpageViewController::rootParent);
    auto entry = currentEntry();
    // The entry title is shown only when the config's "display_details_title" flag reads true.
    if (entry && entry->title() && readBoolean(GlobalVariables::getPlist()["display_details_title"]))
        browser->setTitle(entry->title());
    navigation->setNavigationBarHidden(false, false);
    // The header background is removed from the navigation bar before the browser is pushed.
    removeBackgroundWithTag(*navigation->navigationBar(), headerBackgroundTag);
    navigation->pushViewController(browser, true);
    browser->showWebPageView();
}

void FeedTableViewController::scrollViewDidScroll(ScrollView& scrollView)
{
    // Scroll events arrive here as the table's delegate and are passed to the base pull-to-refresh
    // logic.
    FeedViewController::scrollViewDidScroll(scrollView);
}

void FeedTableViewController::scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate)
{
    FeedViewController::scrollViewDidEndDragging(scrollView, willDecelerate);
}

} // namespace kw
