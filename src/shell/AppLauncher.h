#pragma once

#include "platform/foundation/Result.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kw {

class SnoopWindow;
class TabBarController;
class AppDelegate;

// The branded app, from its bundle folder to its window: what `kitewing run`, `kitewing snapshot`
// and the tests start. open() points the process at the bundle (its data folder named after the
// bundle identifier, or dataDir) and reads its global.plist, so an unusable bundle (no folder, no
// or a damaged global.plist, one without a "modules" list) is a clear error before any window
// exists; an empty list is an app without tabs. launch() runs the application delegate's launch
// sequence in a 320 x 480 SnoopWindow; terminate() is the app ending (the window closed): the tab
// order is saved. One bundle per process, as the configuration is read once (tests reset it
// between bundles). Main thread, with a platform installed.
class AppLauncher {
public:
    static Result<std::unique_ptr<AppLauncher>> open(const std::filesystem::path& bundle,
                                                     const std::optional<std::filesystem::path>& dataDir = std::nullopt);
    ~AppLauncher();
    AppLauncher(const AppLauncher&) = delete;
    AppLauncher& operator=(const AppLauncher&) = delete;

    void launch();
    void terminate();

    const std::shared_ptr<SnoopWindow>& window() const { return m_window; }
    AppDelegate& delegate() const { return *m_delegate; }
    // The tabs once launched; none before (or while the login screen shows).
    TabBarController* tabBarController() const;
    const std::filesystem::path& bundle() const { return m_bundle; }
    // The CFBundleName, for window titles; "kitewing" when the bundle has none.
    const std::string& appName() const { return m_appName; }

private:
    AppLauncher() = default;

    std::filesystem::path m_bundle;
    std::string m_appName;
    std::shared_ptr<SnoopWindow> m_window;
    std::shared_ptr<AppDelegate> m_delegate;
    bool m_terminated = false;
};

} // namespace kw
