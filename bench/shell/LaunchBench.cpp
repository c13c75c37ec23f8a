// Launching the app on a bundle to its first frame: with the first tab's archive empty, and with
// 100 archived stories with thumbnails (which the tab shows in that first frame). Offline, so no
// fetch competes; each launch starts from a fresh copy of its data folder.
#include "../ui/FeedScreenScroll.h"

#include "feed/store/FeedArchiver.h"
#include "platform/Platform.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Paths.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/ui/drawing/Font.h"
#include "screens/common/SnoopWindow.h"
#include "shell/AppLauncher.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace kw::bench {
namespace {

constexpr const char* bundlePlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>application</key><dict><key>pk</key><integer>1</integer><key>show_intro_video</key><false/></dict>
<key>configuration</key><dict><key>header_bg_red</key><integer>24</integer><key>header_bg_green</key><integer>92</integer>
<key>header_bg_blue</key><integer>140</integer><key>max_stories</key><integer>100</integer></dict>
<key>modules</key><array>
<dict><key>fields</key><dict><key>name</key><string>News</string><key>url</key><string>http://127.0.0.1:9/news.xml</string></dict></dict>
<dict><key>fields</key><dict><key>name</key><string>Sport</string><key>url</key><string>http://127.0.0.1:9/sport.xml</string></dict></dict>
<dict><key>fields</key><dict><key>name</key><string>Podcast</string><key>url</key><string>http://127.0.0.1:9/podcast.xml</string></dict></dict>
</array></dict></plist>
)";

struct Folders {
    std::filesystem::path root;
    std::filesystem::path bundle;
    std::filesystem::path seed; // the data folder each launch starts from

    explicit Folders(int archived)
    {
        char pattern[] = "/tmp/kitewing-launch-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp";
        bundle = root / "bundle";
        seed = root / "seed";
        std::filesystem::create_directories(bundle);
        std::ofstream(bundle / "global.plist") << bundlePlist;
        std::ofstream(bundle / "Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>bench.launch</string><key>CFBundleVersion</key><string>1.0</string></dict></plist>
)";
        // A first launch records the version, so the timed launches do not wipe the archive.
        auto first = AppLauncher::open(bundle, seed);
        if (first.ok()) {
            (*first)->launch();
            (*first)->terminate();
        }
        if (archived > 0) {
            Paths::setDataFolder(seed);
            FeedArchiver::archiveWithFeed(benchFeed(archived), "News");
            FeedArchiver::waitForPendingWrites();
        }
    }
    ~Folders() { std::filesystem::remove_all(root); }
};

void launchToFirstFrame(benchmark::State& state)
{
    Folders folders(int(state.range(0)));
    auto data = folders.root / "data";
    // Made and let go while the clock is paused: the timed part is open, launch and first frame.
    std::optional<HeadlessScreen> screen;
    std::unique_ptr<AppLauncher> app;
    for (auto _ : state) {
        state.PauseTiming();
        app.reset();
        screen.reset();
        std::filesystem::remove_all(data);
        std::filesystem::copy(folders.seed, data, std::filesystem::copy_options::recursive);
        screen.emplace();
        state.ResumeTiming();
        auto opened = AppLauncher::open(folders.bundle, data);
        if (!opened.ok()) {
            state.SkipWithError(opened.error().c_str());
            return;
        }
        app = std::move(opened).value();
        screen->setWindow(app->window());
        app->launch();
        benchmark::DoNotOptimize(screen->render(1));
        state.PauseTiming();
        app->terminate();
        FeedArchiver::waitForPendingWrites();
        state.ResumeTiming();
    }
    app.reset();
    screen.reset();
}

} // namespace
} // namespace kw::bench

int main(int argc, char** argv)
{
    kw::useFontConfiguration(KW_FONT_CONFIGURATION);
    kw::Platform::install(std::make_shared<kw::HeadlessPlatform>(
        kw::HeadlessRunLoop::ClockMode::Manual,
        std::make_shared<kw::FixedReachability>(kw::NetworkStatus::NotReachable, kw::NetworkStatus::NotReachable)));
    benchmark::RegisterBenchmark("Launch/first_frame", kw::bench::launchToFirstFrame)
        ->Arg(0)
        ->Arg(100)
        ->ArgName("archived_entries")
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
