#include "cli/Snapshot.h"

#include "app/BundleCheck.h"

#include "feed/fetch/FeedParser.h"
#include "feed/fetch/URLDownload.h"
#include "feed/store/FeedArchiver.h"
#include "platform/Platform.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/QuotedText.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/drawing/Font.h"
#include "screens/common/SnoopWindow.h"
#include "screens/feed/FeedViewController.h"
#include "shell/AppLauncher.h"

#include <algorithm>
#include <chrono>

namespace kw {

namespace {

using Clock = std::chrono::steady_clock;

// How often the loading tab is looked at, and how long it must stay quiet to count as loaded:
// a thumbnail that arrives queues the next row's only after its callback ran on the main loop.
constexpr double pollInterval = 0.05;
constexpr double quietTime = 0.5;
// Once loaded, what is still moving (the refresh header sliding back) gets this long to end.
constexpr double settleAnimationsTime = 2;

// The screen on top of the selected tab's stack.
ViewController* shownScreen(TabBarController& tabs)
{
    ViewController* selected = tabs.selectedViewController();
    if (auto* stack = dynamic_cast<NavigationController*>(selected))
        return stack->topViewController();
    return selected;
}

// Nothing of the shown tab is still on its way: no feed fetch running, no thumbnail queued.
bool isQuiet(TabBarController& tabs)
{
    if (auto* feed = dynamic_cast<FeedViewController*>(shownScreen(tabs)); feed && feed->reloading())
        return false;
    return URLDownload::downloadQueue().operationCount() == 0;
}

} // namespace

bool backgroundWorkRunning()
{
    return FeedParser::feedQueue().operationCount() > 0 || URLDownload::downloadQueue().operationCount() > 0;
}

namespace {

// A file name from a tab's title, whatever the bundle named the module: letters, digits, "-", "_"
// and characters beyond ASCII kept, any other run of characters (spaces, "/", control characters,
// direction overrides, bytes that are not UTF-8) one "_", and at most maximumTitleBytes, cut
// between characters, so that "NN-<title>.png" is always a name the folder takes.
std::string fileNameFor(const std::string& title)
{
    constexpr std::size_t maximumTitleBytes = 100;
    std::string name;
    std::string_view rest = title;
    while (!rest.empty()) {
        char32_t character = 0;
        std::size_t length = decodeUTF8Character(rest, character);
        bool plain = length > 0
            && ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9')
                || character == '-' || character == '_' || (character >= 0x80 && !isActingCharacter(character)));
        std::string_view piece = plain ? rest.substr(0, length) : std::string_view("_");
        if (name.size() + piece.size() > maximumTitleBytes)
            break;
        if (plain || name.empty() || name.back() != '_')
            name += piece;
        rest.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return name.empty() || name == "_" ? std::string("tab") : name;
}

class HeadlessDriver final : public AppStepDriver {
public:
    HeadlessDriver(HeadlessScreen& screen, AppLauncher& launcher, const SnapshotOptions& options)
        : AppStepDriver(launcher)
        , m_screen(screen)
        , m_options(options)
    {
    }

    void selectTab(int slot) override
    {
        AppStepDriver::selectTab(slot);
        m_screen.settle();
    }
    void tap(Point location) override { m_screen.tap(location); }
    void drag(Point from, Point to, double seconds) override { m_screen.drag({from, to}, seconds); }
    void wait(double seconds) override { m_screen.wait(seconds); }
    void rotate(InterfaceOrientation orientation) override { m_screen.rotate(orientation); }
    void type(std::string_view text) override { m_screen.type(text); }
    void key(const KeyEvent& key) override { m_screen.pressKey(key); }
    Result<std::filesystem::path> shot(const std::string& name) override
    {
        auto path = m_options.out / (name + ".png");
        auto png = m_screen.render(m_options.scale)->pngData();
        if (!png)
            return Result<std::filesystem::path>::failure("the screen could not be encoded as PNG");
        if (auto written = writeFileAtomically(path, *png); !written)
            return Result<std::filesystem::path>::failure(written.error());
        return path;
    }

    // Lets the shown tab load: true when it went quiet within the time limit.
    bool waitUntilLoaded()
    {
        auto* tabs = m_launcher.tabBarController();
        if (!tabs)
            return true;
        auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(m_options.maxSeconds * 1000));
        auto quietSince = Clock::now();
        bool wasQuiet = false;
        while (Clock::now() < deadline) {
            m_screen.wait(pollInterval);
            if (!isQuiet(*tabs)) {
                wasQuiet = false;
                continue;
            }
            if (!wasQuiet) {
                wasQuiet = true;
                quietSince = Clock::now();
            }
            if (Clock::now() - quietSince >= std::chrono::milliseconds(static_cast<long>(quietTime * 1000))) {
                auto animationsEnd = Clock::now() + std::chrono::milliseconds(static_cast<long>(settleAnimationsTime * 1000));
                while (!Animation::runningAnimationNames().empty() && Clock::now() < animationsEnd)
                    m_screen.wait(pollInterval);
                return true;
            }
        }
        return false;
    }

private:
    HeadlessScreen& m_screen;
    const SnapshotOptions& m_options;
};

} // namespace

int runSnapshot(const SnapshotOptions& options, const std::function<void(const std::string&)>& say,
                const std::function<void(const std::filesystem::path&)>& wrote)
{
    if (options.offline) {
        // What the app asks before every fetch: here, always "no network".
        Platform::install(std::make_shared<HeadlessPlatform>(HeadlessRunLoop::ClockMode::Real,
                                                             std::make_shared<FixedReachability>(NetworkStatus::NotReachable,
                                                                                                 NetworkStatus::NotReachable)));
    }
    if (auto folder = ensureFolder(options.out); !folder) {
        say("kitewing snapshot: --out " + options.out.string() + ": " + folder.error());
        return snapshotStatus::failed;
    }

    // The app's own font setup, so pictures look alike on every machine.
    auto fonts = Paths::genericResourcesFolder() / "fonts/fonts.conf";
    if (std::error_code error; std::filesystem::is_regular_file(fonts, error))
        useFontConfiguration(fonts);

    // The screen first: it resets the application's state, which the app then builds on.
    HeadlessScreen screen;
    auto opened = AppLauncher::open(options.bundle, options.dataDir);
    if (!opened) {
        // The message names the bundle and what is wrong with it.
        say("kitewing snapshot: " + opened.error());
        return snapshotStatus::failed;
    }
    auto launcher = std::move(opened).value();
    // What `kitewing check` would say, so a blank tab has its reason on the terminal.
    for (auto& line : bundleProblemLines(options.bundle))
        say("kitewing snapshot: " + line);
    launcher->launch();
    screen.setWindow(launcher->window());
    screen.settle();

    HeadlessDriver driver(screen, *launcher, options);
    int status = snapshotStatus::written;
    auto finish = [&](int result) {
        launcher->terminate();
        // What is still queued is not wanted any more; what is running (a fetch cannot be
        // stopped from outside) gets a moment to end, with the main loop serving its callbacks.
        URLDownload::downloadQueue().cancelAllOperations();
        FeedParser::feedQueue().cancelAllOperations();
        auto graceEnd = Clock::now() + std::chrono::seconds(2);
        while (backgroundWorkRunning() && Clock::now() < graceEnd)
            screen.wait(pollInterval);
        FeedArchiver::waitForPendingWrites();
        return result;
    };

    if (options.steps) {
        if (auto checked = checkSteps(*options.steps, driver); !checked) {
            say("kitewing snapshot: " + options.stepsName + ": " + checked.error());
            return finish(snapshotStatus::usage);
        }
        // The first tab loads before the steps start, as it would while a person looks at it.
        driver.waitUntilLoaded();
        if (auto played = playSteps(*options.steps, driver, wrote); !played) {
            say("kitewing snapshot: " + options.stepsName + ": " + played.error());
            return finish(snapshotStatus::failed);
        }
        return finish(status);
    }

    auto* tabs = launcher->tabBarController();
    if (!tabs || tabs->slotViewControllers().empty()) {
        // The login screen, or a bundle without modules: the one picture there is.
        driver.waitUntilLoaded();
        auto written = driver.shot("01-App");
        if (!written) {
            say("kitewing snapshot: " + written.error());
            return finish(snapshotStatus::failed);
        }
        wrote(written.value());
        return finish(status);
    }
    auto slots = tabs->slotViewControllers();
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        driver.selectTab(static_cast<int>(slot));
        std::string title = slots[slot]->tabBarItem().title().value_or("");
        if (!driver.waitUntilLoaded()) {
            // A plain title as it is; one that would act on the terminal or fill it, quoted.
            std::string quoted = quotedForMessage(title);
            std::string shown = quoted == "\"" + title + "\"" ? title : quoted;
            say("kitewing snapshot: " + (title.empty() ? std::string("tab ") + std::to_string(slot + 1) : shown) +
                " was still loading after " + std::to_string(static_cast<long>(options.maxSeconds)) +
                " s; its picture shows it loading");
            status = snapshotStatus::stillLoading;
        }
        std::string number = std::to_string(slot + 1);
        if (number.size() < 2)
            number.insert(0, "0");
        auto written = driver.shot(number + "-" + fileNameFor(title));
        if (!written) {
            say("kitewing snapshot: " + written.error());
            return finish(snapshotStatus::failed);
        }
        wrote(written.value());
    }
    return finish(status);
}

} // namespace kw
