// kitewing-desktop: `kitewing run`, the app in its desktop window, until the window is closed (or,
// with --png, until it has been painted once and written to FILE; with --steps, until the steps
// have been played). `kitewing` hands `run` over to it with the same command line; it is a
// program of its own so that the command-line tools do not load GTK, WebKit and GStreamer, and
// the window does not wait for theirs.
#include "app/BundleCheck.h"
#include "cli/CommandLine.h"
#include "cli/DemoScreen.h"
#include "cli/StepScript.h"
#include "feed/fetch/FeedParser.h"
#include "feed/fetch/URLDownload.h"
#include "feed/store/FeedArchiver.h"
#include "platform/Platform.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/gtk/GtkPlatform.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/drawing/Font.h"
#include "screens/common/SnoopWindow.h"
#include "shell/AppLauncher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sysexits.h>
#include <vector>

namespace {

// The steps in the real window: touches go into the window's own touch input, pictures are the
// phone's screen as GTK painted it (web pages and video included).
class WindowDriver final : public kw::AppStepDriver {
public:
    WindowDriver(kw::DesktopControl& control, kw::AppLauncher& launcher, std::filesystem::path out)
        : AppStepDriver(launcher)
        , m_control(control)
        , m_out(std::move(out))
    {
    }

    void tap(kw::Point location) override { m_control.tap(location); }
    void drag(kw::Point from, kw::Point to, double seconds) override { m_control.drag(from, to, seconds); }
    void wait(double seconds) override { m_control.wait(seconds); }
    void rotate(kw::InterfaceOrientation orientation) override { m_control.rotate(orientation); }
    void type(std::string_view text) override { m_control.type(text); }
    void key(const kw::KeyEvent& key) override { m_control.key(key); }
    kw::Result<std::filesystem::path> shot(const std::string& name) override
    {
        auto path = m_out / (name + ".png");
        if (!m_control.writeScreenPNG(path))
            return kw::Result<std::filesystem::path>::failure("the window could not be written to " + path.string());
        return path;
    }
    bool isRunning() const override { return m_control.isOpen(); }

private:
    kw::DesktopControl& m_control;
    std::filesystem::path m_out;
};

} // namespace

int main(int argc, char** argv)
{
    kw::cli::CommandLine line;
    if (auto status = line.parse(argc, argv))
        return *status;
    switch (line.command()) {
    case kw::cli::Command::run:
        break;
    case kw::cli::Command::check:
    case kw::cli::Command::feed:
    case kw::cli::Command::snapshot:
        return kw::cli::handOver("kitewing-tools", argv);
    case kw::cli::Command::help:
    case kw::cli::Command::none:
        return line.answerHelp();
    }
    const auto& options = line.run();
    bool verbose = line.verbose();
    auto asPath = [](const std::optional<std::string>& value) -> std::optional<std::filesystem::path> {
        if (!value)
            return std::nullopt;
        return *value;
    };
    const auto& bundle = options.bundle;
    auto picture = asPath(options.picture);
    auto dataDir = asPath(options.dataDir);
    auto stepsFile = asPath(options.steps);
    auto out = asPath(options.out);
    // Without --verbose the lines are not even made: nobody would see them.
    kw::setLoggingEnabled(verbose);

    std::optional<std::vector<kw::Step>> steps;
    if (stepsFile) {
        auto read = kw::readSteps(*stepsFile);
        if (!read) {
            // A mistake in the steps is a usage mistake, found before any window opens.
            std::fprintf(stderr, "kitewing run: %s: %s\nRun 'kitewing help run' for usage.\n", stepsFile->c_str(), read.error().c_str());
            return EX_USAGE;
        }
        steps = std::move(read).value();
        std::error_code error;
        std::filesystem::create_directories(*out, error);
        if (error) {
            std::fprintf(stderr, "kitewing run: --out %s: %s\n", out->c_str(), error.message().c_str());
            return 1;
        }
    }

    if (!kw::openDesktopDisplay()) {
        std::fprintf(stderr, "kitewing: cannot open a window: no display (set DISPLAY or WAYLAND_DISPLAY)\n");
        return 1;
    }
    // The screens are drawn with the app's own font setup, as in `kitewing snapshot`, so the window
    // and the pictures look alike; the window's own title and menus keep the desktop's fonts.
    auto fonts = kw::Paths::genericResourcesFolder() / "fonts/fonts.conf";
    if (std::error_code error; std::filesystem::is_regular_file(fonts, error))
        kw::useFontConfiguration(fonts);
    kw::Platform::install(kw::createGtkPlatform());

    if (!bundle) {
        if (steps) {
            std::fprintf(stderr, "kitewing run: --steps needs a bundle: the steps drive the app\n");
            return EX_USAGE;
        }
        // Without a bundle there is no app: the window shows what its view toolkit can do.
        return kw::runDesktopWindow("kitewing", [] { return kw::makeDemoScreen(); }, picture);
    }

    auto opened = kw::AppLauncher::open(*bundle, dataDir);
    if (!opened) {
        std::fprintf(stderr, "kitewing run: %s\n", opened.error().c_str());
        return 1;
    }
    auto launcher = std::move(opened).value();

    kw::DesktopRun run;
    run.title = launcher->appName();
    run.makeWindow = [&launcher, &bundle]() -> std::shared_ptr<kw::Window> {
        launcher->launch();
        // What `kitewing check` would say, so a blank tab has its reason on the terminal.
        for (auto& problem : kw::bundleProblemLines(*bundle))
            std::fprintf(stderr, "kitewing run: %s\n", problem.c_str());
        return launcher->window();
    };
    // Closing the window ends the app: it saves the tab order, and the archives it is still
    // writing are finished before the process goes.
    run.didClose = [&launcher] {
        launcher->terminate();
        kw::FeedArchiver::waitForPendingWrites();
    };
    run.picture = picture;
    if (steps) {
        run.script = [&](kw::DesktopControl& control) {
            WindowDriver driver(control, *launcher, *out);
            if (auto checked = kw::checkSteps(*steps, driver); !checked) {
                std::fprintf(stderr, "kitewing run: %s: %s\n", stepsFile->c_str(), checked.error().c_str());
                return EX_USAGE;
            }
            auto played = kw::playSteps(*steps, driver, [](const std::filesystem::path& path) {
                std::printf("%s\n", path.c_str());
                std::fflush(stdout);
            });
            if (!played) {
                std::fprintf(stderr, "kitewing run: %s: %s\n", stepsFile->c_str(), played.error().c_str());
                return 1;
            }
            if (!driver.isRunning()) {
                std::fprintf(stderr, "kitewing run: the window was closed before the steps were played\n");
                return 1;
            }
            return 0;
        };
    }
    int status = kw::runDesktopWindow(run);
    // The window closed while a tab was still fetching (a slow server): the fetch's thread would
    // meet the process's static objects being destroyed under it. What the app keeps is written.
    if (kw::FeedParser::feedQueue().operationCount() > 0 || kw::URLDownload::downloadQueue().operationCount() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
