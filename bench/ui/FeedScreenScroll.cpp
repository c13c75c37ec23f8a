// The real feed list scrolling: a feed tab (FeedTableViewController) showing 100 archived stories
// with thumbnails, offline so nothing is fetched, scrolled 3 points a frame at scale 2 onto the
// same 640 x 960 canvas as the toolkit list and its floor in ListScrollBench.cpp.
#include "FeedScreenScroll.h"
#include "ListRows.h"

#include "feed/model/Entry.h"
#include "feed/model/Feed.h"
#include "feed/store/FeedArchiver.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/drawing/ImageCanvas.h"
#include "platform/ui/lists/TableView.h"
#include "screens/feed/FeedTableViewController.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace kw::bench {

// Each entry gets both a thumbnail address and an already decoded image from makeListRows.
std::shared_ptr<Feed> benchFeed(int count)
{
    auto feed = Feed::create();
    for (const auto& row : makeListRows(count)) {
        auto entry = std::make_shared<Entry>();
        entry->setTitle(row.title);
        entry->setSummary(row.summary);
        entry->setFormattedDescription(row.summary);
        entry->setUpdated(row.date);
        // The count is read before addEntry, so entries are numbered from zero: the first gets
        // .../0.png, the second .../1.png.
        entry->setThumbnail("http://127.0.0.1:9/" + std::to_string(feed->entryCount()) + ".png");
        entry->setThumbnailImage(row.thumbnail);
        feed->addEntry(entry);
    }
    return feed;
}

namespace {

// Points the data folder at a fresh temporary folder and archives the feed there as "News", the
// same title the feed tab below is opened with.
void scrollFeedScreen(benchmark::State& state)
{
    char pattern[] = "/tmp/kitewing-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::filesystem::path folder = pattern;
    Paths::setDataFolder(folder);
    FeedArchiver::archiveWithFeed(benchFeed(100), "News");
    // The archive must be written before the screen is built.
    FeedArchiver::waitForPendingWrites();
    {
        HeadlessScreen screen;
        auto feedScreen = std::make_shared<FeedTableViewController>("http://127.0.0.1:9/news.xml", "News");
        auto stack = std::make_shared<NavigationController>(feedScreen);
        stack->view()->setFrame({0, 20, 320, 460});
        screen.window()->addSubview(stack->view());
        stack->viewWillAppear(false);
        stack->viewDidAppear(false);
        ImageCanvas canvas{{320, 480}, 2};
        screen.displayIfNeeded(canvas);
        auto& table = *feedScreen->tableView();
        double offset = 0;
        // The furthest offset that still fills the visible bounds; past it the offset wraps back
        // to the top, so the loop can run any number of iterations.
        const double end = table.contentSize().height - table.bounds().height();
        for (auto _ : state) {
            offset += 3;
            if (offset > end)
                offset = 0;
            table.setContentOffset({0, offset});
            screen.displayIfNeeded(canvas);
        }
        // One item per frame drawn.
        state.SetItemsProcessed(state.iterations());
        // With KW_BENCH_PNG_DIR set, the last frame is written there as feed-screen.png, to
        // compare by eye with the other lists' frames.
        if (const char* png = std::getenv("KW_BENCH_PNG_DIR"))
            if (auto data = canvas.pngData())
                (void)writeFileAtomically(std::filesystem::path(png) / "feed-screen.png", *data);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

void registerFeedScreenScroll()
{
    benchmark::RegisterBenchmark("ListScroll/feed_screen_frame", scrollFeedScreen)->Unit(benchmark::kMicrosecond);
}

} // namespace kw::bench
