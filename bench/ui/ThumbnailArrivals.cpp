// The CPU a feed tab spends while its thumbnails arrive, with 100 and with 1000 stored stories.
// A feed tab shows its archive (its feed address answers 404, so no merge joins in), and the list
// is scrolled down frame by frame at scale 2 until the first 89 rows have shown and each has its
// thumbnail from the demo server; the run ends when every archive write that asked for has
// finished. The process's CPU time (every thread: downloads, decoding, drawing, archive writes)
// from the first frame to that end is the figure.
//
// Two ways of archiving, side by side: the app's (thumbnails are written once they stop coming)
// and, re-enacted by this program, writing the feed again at every arrival, which the app did
// before. Runs alternate sizes and ways; every run is printed, then the medians and their ratios.
//   bench_thumbnails BASE_URL [RUNS]      (bench/thumbnail-figures starts the server and runs it)
#include "ListRows.h"

#include "feed/model/Entry.h"
#include "feed/model/Feed.h"
#include "feed/store/FeedArchiver.h"
#include "platform/Platform.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Paths.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/drawing/ImageCanvas.h"
#include "platform/ui/lists/TableView.h"
#include "screens/feed/FeedTableViewController.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kw::bench {
namespace {

constexpr int arrivals = 89;

double processCPUSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// `count` stories as a news feed stores them: title, summary, date, a story text of about 6 KB (a news story with its markup)
// and a thumbnail address on the server (a distinct picture per story). The newest 89 (fresh from
// the last fetch) have no picture yet; the older ones have theirs from earlier scrolls.
std::shared_ptr<Feed> storedFeed(int count, const std::string& base)
{
    auto feed = Feed::create();
    auto rows = makeListRows(count);
    for (int i = 0; i < count; ++i) {
        auto& row = rows[std::size_t(i)];
        auto entry = std::make_shared<Entry>();
        entry->setGuid("story-" + std::to_string(i));
        entry->setTitle(row.title);
        entry->setSummary(row.summary);
        std::string text;
        while (text.size() < 6000)
            text += "<p>" + row.summary + " (" + std::to_string(i) + ")</p>";
        entry->setContent(text);
        entry->setFormattedDescription(row.summary);
        entry->setUpdated(row.date);
        entry->setThumbnail(base + "/images/bench-" + std::to_string(i) + ".png");
        if (i >= arrivals)
            entry->setThumbnailImage(row.thumbnail);
        feed->addEntry(entry);
    }
    return feed;
}

int rowsWithThumbnails(const Feed& feed)
{
    int count = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(arrivals, feed.entryCount()); ++i)
        count += feed.entries()[i]->thumbnailImage() != nullptr;
    return count;
}

struct Run {
    double cpuSeconds = 0;
    int arrived = 0;
    std::uint64_t writes = 0;
};

// One run: a fresh data folder holding `stored` stories, the tab on screen, scrolled until the
// thumbnails are in and written.
Run arrive(int stored, bool writeEveryArrival, const std::string& base)
{
    char pattern[] = "/tmp/kitewing-thumbnails-XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    std::filesystem::path folder = pattern;
    Paths::setDataFolder(folder);
    FeedArchiver::archiveWithFeed(storedFeed(stored, base), "News");
    FeedArchiver::waitForPendingWrites();

    Run run;
    {
        HeadlessScreen screen;
        auto feedScreen = std::make_shared<FeedTableViewController>(base + "/none.xml", "News");
        auto stack = std::make_shared<NavigationController>(feedScreen);
        stack->view()->setFrame({0, 20, 320, 460});
        screen.window()->addSubview(stack->view());
        stack->viewWillAppear(false);
        stack->viewDidAppear(false);
        ImageCanvas canvas {{320, 480}, 2};
        screen.displayIfNeeded(canvas);
        auto& table = *feedScreen->tableView();
        auto writesBefore = FeedArchiver::writesCompleted();

        double started = processCPUSeconds();
        const double lastRowShown = arrivals * 95.0 - table.bounds().height();
        double offset = table.contentOffset().y;
        int seen = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            if (offset < lastRowShown) {
                offset = std::min(lastRowShown, offset + 24);
                table.setContentOffset({0, offset});
            }
            screen.displayIfNeeded(canvas);
            screen.wait(1.0 / 60);
            auto feed = feedScreen->feed();
            int now = feed ? rowsWithThumbnails(*feed) : 0;
            if (writeEveryArrival) {
                for (; seen < now; ++seen)
                    FeedArchiver::archiveWithFeed(feed, "News");
            }
            seen = now;
            if ((offset >= lastRowShown && now >= arrivals) || std::chrono::steady_clock::now() > deadline)
                break;
        }
        // The app's write comes once the arrivals have been quiet for a while.
        screen.wait(std::chrono::duration<double>(FeedArchiver::quietPeriod).count() + 0.2);
        FeedArchiver::waitForPendingWrites();
        run.cpuSeconds = processCPUSeconds() - started;
        run.arrived = seen;
        run.writes = FeedArchiver::writesCompleted() - writesBefore;
        stack->viewWillDisappear(false);
        FeedArchiver::waitForPendingWrites();
    }
    std::filesystem::remove_all(folder);
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace
} // namespace kw::bench

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_thumbnails BASE_URL [RUNS]\n");
        return 2;
    }
    std::string base = argv[1];
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    kw::useFontConfiguration(KW_FONT_CONFIGURATION);
    kw::Platform::install(std::make_shared<kw::HeadlessPlatform>(kw::HeadlessRunLoop::ClockMode::Real,
                                                                 std::make_shared<kw::FixedReachability>()));
    struct Side {
        int stored;
        bool everyArrival;
        const char* name;
        std::vector<double> cpu;
    };
    std::vector<Side> sides = {
        {100, false, "100 stored, written when quiet", {}},
        {1000, false, "1000 stored, written when quiet", {}},
        {100, true, "100 stored, written at every arrival (as before)", {}},
        {1000, true, "1000 stored, written at every arrival (as before)", {}},
    };
    // One run unmeasured: the server makes each picture on its first request.
    kw::bench::arrive(100, false, base);
    for (int r = 1; r <= runs; ++r) {
        for (auto& side : sides) {
            auto run = kw::bench::arrive(side.stored, side.everyArrival, base);
            side.cpu.push_back(run.cpuSeconds);
            std::printf("run %d  %-52s %6.3f s CPU  (%d thumbnails, %llu archive writes)\n", r, side.name, run.cpuSeconds, run.arrived,
                        static_cast<unsigned long long>(run.writes));
            std::fflush(stdout);
            if (run.arrived < kw::bench::arrivals) {
                std::fprintf(stderr, "only %d of %d thumbnails arrived: is the server at %s up?\n", run.arrived, kw::bench::arrivals, base.c_str());
                return 1;
            }
        }
    }
    std::printf("\nmedians of %d runs (CPU seconds while %d thumbnails arrive)\n", runs, kw::bench::arrivals);
    for (auto& side : sides)
        std::printf("  %-52s %6.3f s\n", side.name, kw::bench::median(side.cpu));
    double quiet = kw::bench::median(sides[1].cpu) / kw::bench::median(sides[0].cpu);
    double before = kw::bench::median(sides[3].cpu) / kw::bench::median(sides[2].cpu);
    std::printf("1000 / 100 stored, written when quiet:         %.2fx (target at most 1.2x)\n", quiet);
    std::printf("1000 / 100 stored, written at every arrival:   %.2fx\n", before);
    return 0;
}
