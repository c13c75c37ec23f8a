/*
 * Checks that a bundle folder holds a usable global.plist, then builds a launcher that owns the
 * window and the application delegate for that bundle. open() returns a failure Result with a
 * message naming the path at the first check that fails. Only once every check passes does it
 * select the bundle for the process and create the window and delegate. launch() and terminate()
 * then hand on to the delegate.
 */
#include "shell/AppLauncher.h"

#include "app/BundleInfo.h"
#include "app/GlobalVariables.h"
#include "platform/foundation/Format.h"
#include "platform/ui/core/Application.h"
#include "screens/common/SnoopWindow.h"
#include "shell/AppDelegate.h"

namespace kw {

Result<std::unique_ptr<AppLauncher>> AppLauncher::open(const std::filesystem::path& bundle, const std::optional<std::filesystem::path>& dataDir)
{
    using Failure = Result<std::unique_ptr<AppLauncher>>;
    std::error_code error;
    if (!std::filesystem::is_directory(bundle, error))
        return Failure::failure(stringWithFormat("no bundle folder at %@", bundle.string()));

    auto configuration = bundle / "global.plist";
    // symlink_status looks at the link itself, so a global.plist that is a link to a missing file
    // passes here and is left to readConfiguration.
    if (!std::filesystem::exists(std::filesystem::symlink_status(configuration, error)))
        return Failure::failure(stringWithFormat("the bundle %@ has no global.plist", bundle.string()));
    auto root = GlobalVariables::readConfiguration(configuration);
    if (!root)
        return Failure::failure(stringWithFormat("%@ cannot be used: %@", configuration.string(), root.error()));
    // An empty list is an app without tabs, which is allowed; no list at all is not an app.
    if (!root.value()["modules"].asArray())
        return Failure::failure(stringWithFormat("%@ has no modules: its \"modules\" must be a list of the app's tabs", configuration.string()));

    auto launcher = std::unique_ptr<AppLauncher>(new AppLauncher);
    launcher->m_bundle = bundle;
    std::optional<std::string> dataDirOption;
    if (dataDir)
        dataDirOption = dataDir->string();
    BundleInfo info = useBundle(bundle, dataDirOption);
    launcher->m_appName = info.name.value_or("kitewing");
    launcher->m_window = std::make_shared<SnoopWindow>(Rect {0, 0, 320, 480});
    // info is moved into the delegate here, so its name has to be read before this line.
    launcher->m_delegate = std::make_shared<AppDelegate>(launcher->m_window, std::move(info));
    return Result<std::unique_ptr<AppLauncher>>(std::move(launcher));
}

AppLauncher::~AppLauncher() = default;

void AppLauncher::launch()
{
    Application::shared().setStatusBarName(m_appName);
    m_delegate->applicationDidFinishLaunching();
}

void AppLauncher::terminate()
{
    // Repeated calls reach the delegate's applicationWillTerminate only once.
    if (m_terminated)
        return;
    m_terminated = true;
    m_delegate->applicationWillTerminate();
}

TabBarController* AppLauncher::tabBarController() const
{
    return m_delegate ? m_delegate->tabBarController().get() : nullptr;
}

} // namespace kw
