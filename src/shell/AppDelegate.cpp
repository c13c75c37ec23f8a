/*
 * Launches the app from the bundled configuration. The constructor starts the ad network's
 * analytics. applicationDidFinishLaunching records the version and build, starts the analytics
 * session, then shows a notice when a login is configured, or the splash screen, whose callback
 * calls continueLaunching, or calls continueLaunching at once. continueLaunching builds one
 * navigation stack per module, orders them by the positions TabOrder derives from the saved tab
 * order, and makes the tab bar the window's root. applicationWillTerminate saves the tab titles in
 * their current order, and the navigation delegate puts the header background back after each push
 * or pop.
 */
#include "shell/AppDelegate.h"

#include "app/AppState.h"
#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "app/HeaderBackground.h"
#include "feed/store/FeedArchiver.h"
#include "platform/Platform.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ServiceSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Analytics.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/ImageCanvas.h"
#include "screens/browser/WebpageViewController.h"
#include "screens/common/MasterController.h"
#include "screens/common/SnoopWindow.h"
#include "screens/feed/FavoritesViewController.h"
#include "screens/feed/FeedTableViewController.h"
#include "shell/NoticeViewController.h"
#include "shell/SplashViewController.h"
#include "shell/TabOrder.h"

#include <algorithm>
#include <tuple>

namespace kw {

AppDelegate::AppDelegate(std::shared_ptr<SnoopWindow> window, BundleInfo info)
    : m_window(std::move(window))
    , m_info(std::move(info))
{
    // The ad network's own analytics start with the app, before anything is on screen.
    const Value& plist = GlobalVariables::getPlist();
    // Comparing with an optional holding "medialets" is false when no ad type is configured, so a
    // missing setting starts nothing.
    if (adType(plist) == std::optional<std::string>("medialets")) {
        Platform::current()->analytics()->startNetworkAnalytics("medialets", adTag(plist).value_or(""), "1.0");
        KW_LOG("MM called");
    }
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    const Value& plist = GlobalVariables::getPlist();

    sendInstallPing();
    AppState::setAdDidHideStatusBar(false);
    recordVersion();
    bool showIntroVideo = readBoolean(plist["application"]["show_intro_video"]);
    startAnalytics();

    // Both branches below return, so a configured login never reaches continueLaunching and no
    // tabs are built this run.
    if (readBoolean(plist["configuration"]["login"])) {
        // The login is asked for before the video, which then never plays.
        auto loginURL = readText(plist["configuration"]["login_url"]);
        if (!loginURL || loginURL->empty()) {
            KW_LOG("%@", std::string(loginURLMissingMessage));
            showNotice(loginURLMissingMessage);
            return;
        }
        KW_LOG("login to %@ asked for; logging in is not available in this version", *loginURL);
        showNotice(NoticeViewController::loginUnavailableMessage);
        return;
    }

    if (showIntroVideo) {
        // The splash keeps only a weak reference, so its callback does nothing once the delegate
        // is gone; shared_from_this needs the delegate to be owned by a shared_ptr before
        // launching finishes.
        std::weak_ptr<AppDelegate> weakSelf = shared_from_this();
        m_splashViewController = std::make_shared<SplashViewController>([weakSelf] {
            if (auto self = weakSelf.lock())
                self->continueLaunching();
        });
        m_window->setRootViewController(m_splashViewController);
        m_window->makeKeyAndVisible();
        return;
    }

    continueLaunching();
}

void AppDelegate::sendInstallPing()
{
    KW_LOG("install ping: not sent by this version");
}

void AppDelegate::registerForRemoteNotifications()
{
    KW_LOG("push registration: not available in this version");
}

void AppDelegate::recordVersion()
{
    const Value& plist = GlobalVariables::getPlist();
    auto& defaults = UserDefaults::standardUserDefaults();

    // Qualified with kw:: so the free function is called rather than this member of the same name.
    if (auto change = kw::recordVersion(m_info.version); change.feedsRemoved)
        KW_LOG("new version %@ (last run %@): removed the stored feeds", m_info.version, change.last);
    // The build's identifier is a number; anything else there is a configuration error and
    // leaves no record.
    auto build = plist["build"]["pk"].asInteger();
    // A missing or non-integer pk writes an empty Value under the build key; the revision below is
    // treated the same way.
    defaults.setObject(buildNumberKey, build ? Value(std::to_string(*build)) : Value());
    defaults.setObject(revisionKey, m_info.revision ? Value(*m_info.revision) : Value());

    if (defaults.boolForKey(resetKey)) {
        KW_LOG("reset asked for: removing the stored feeds");
        FeedArchiver::removeAllArchivedData();
        // The flag is cleared after the wipe so that the next launch does not wipe the feeds
        // again.
        defaults.setBool(resetKey, false);
    }
    // Written now, so that a reset is not repeated by a run that ends badly.
    std::ignore = defaults.synchronize();
}

void AppDelegate::startAnalytics()
{
    // A missing or empty setting falls back to the built-in key.
    auto key = ServiceSettings::nonEmptyValue(analyticsKeySetting).value_or(defaultAnalyticsKey);
    Platform::current()->analytics()->startSession(key);
}

void AppDelegate::showNotice(std::string message)
{
    // Kept in a member so that the notice outlives this call and noticeViewController() can return
    // it.
    m_noticeViewController = std::make_shared<NoticeViewController>(std::move(message));
    m_window->setRootViewController(m_noticeViewController);
    m_window->makeKeyAndVisible();
}

void AppDelegate::continueLaunching()
{
    const Value& plist = GlobalVariables::getPlist();
    Application::shared().setStatusBarHidden(false);

    // Asked for on every call, before the once-only guard.
    if (pushRegistrationConfigured(plist))
        registerForRemoteNotifications();

    // The splash callback and a direct call can both arrive here; only the first builds the tabs,
    // while the push registration above runs on every call.
    if (m_tabsBuilt)
        return;
    m_tabsBuilt = true;

    auto& defaults = UserDefaults::standardUserDefaults();
    const Value& modules = plist["modules"];
    const Value::Array* moduleList = modules.asArray();
    // A modules value that is not an array counts as no modules, which can leave the favourites
    // tab as the only tab.
    std::size_t moduleCount = moduleList ? moduleList->size() : 0;

    std::vector<std::string> names;
    for (std::size_t i = 0; i < moduleCount; ++i)
        names.push_back(readText(modules[i]["fields"]["name"]).value_or(""));
    // The saved stories get a tab of their own after the modules (in the "More" list when the
    // bar is full); the saved order places it like any other tab.
    bool favorites = readBoolean(plist["configuration"]["favorites_tab"]);
    if (favorites)
        names.push_back(FavoritesViewController::tabTitle);
    Value saved = defaults.objectForKey(tabBarItemOrderKey);
    auto savedPositions = TabOrder::positions(saved, names);
    // A saved value that TabOrder cannot fit to these names is removed, so later launches do not
    // retry it; when nothing is saved, nothing is logged.
    if (!savedPositions && saved) {
        KW_LOG("saved tab order does not fit the modules: using the configured order");
        defaults.removeObjectForKey(tabBarItemOrderKey);
    }

    const Value& configuration = plist["configuration"];
    bool headerImage = hasHeaderImage(plist);
    bool locationNeeded = false;
    std::vector<std::pair<std::size_t, std::shared_ptr<ViewController>>> placed;
    // The tab at `index` of `names`: its screen in a stack with the app's bar, title and icon.
    auto place = [&](std::size_t index, std::shared_ptr<ViewController> screen, std::shared_ptr<const Image> icon) {
        auto stack = std::make_shared<NavigationController>(std::move(screen));
        stack->setDelegate(weak_from_this());
        if (configuration.asDictionary())
            stack->navigationBar()->setTintColour(readColour(configuration, "header_bg_"));
        if (headerImage)
            addHeaderBorder(*stack);
        auto& item = stack->tabBarItem();
        item.setTitle(names[index]);
        if (icon)
            item.setImage(std::move(icon));
        // The tag is the index into names, not the tab's position.
        item.setTag(static_cast<int>(index));
        // After the loops this is the last stack built: the favourites stack when there is one,
        // otherwise the last module that got a screen.
        m_navigationController = stack;
        // With saved positions {2, 0, 1}, module 0 is paired with position 2; without a saved
        // order each index is its own position.
        placed.emplace_back(savedPositions ? (*savedPositions)[index] : index, std::move(stack));
    };
    for (std::size_t i = 0; i < moduleCount; ++i) {
        const Value& module = modules[i];
        auto screen = moduleScreen(module, static_cast<int>(i), locationNeeded);
        // moduleScreen returns null only for a message module that is waiting for its encryption
        // key; its name stays in names, but no stack is placed.
        if (!screen)
            continue;
        auto icon = readText(module["fields"]["icon"]);
        // A missing icon field passes null, and place then leaves the item's image unset.
        place(i, std::move(screen), icon ? Image::imageNamed("tabbar_images/" + *icon) : nullptr);
    }
    if (favorites)
        place(moduleCount, std::make_shared<FavoritesViewController>(), FavoritesViewController::tabImage());

    if (locationNeeded)
        KW_LOG("location service: not available in this version");

    // In position order, without gaps for modules that got no tab.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::shared_ptr<ViewController>> stacks;
    for (auto& [position, stack] : placed)
        stacks.push_back(stack);

    m_tabBarController = std::make_shared<TabBarController>();
    m_tabBarController->setDelegate(weak_from_this());
    m_tabBarController->setViewControllers(std::move(stacks));
    // The More list's bar is tinted only when a header_bg_ colour is present, whereas each stack's
    // bar is tinted whenever the configuration is a dictionary.
    if (hasColour(configuration, "header_bg_"))
        m_tabBarController->moreNavigationController()->navigationBar()->setTintColour(readColour(configuration, "header_bg_"));

    // Its view (320 x 480) and page come with its first showing: a page view brings up the web
    // engine's processes, about 200 MiB, which a user who never follows a link should not pay.
    m_webpageController = std::make_shared<WebpageViewController>();
    WebpageViewController::setShared(m_webpageController);

    m_window->setRootViewController(m_tabBarController);
    m_window->makeKeyAndVisible();
    std::ignore = defaults.synchronize();
}

std::shared_ptr<ViewController> AppDelegate::moduleScreen(const Value& module, int index, bool& locationNeeded)
{
    const Value& fields = module["fields"];
    auto name = readText(fields["name"]);
    auto url = readText(fields["url"]);
    auto type = readText(fields["type"]).value_or("");

    // Feed returns its screen here; GeoRSS, Album and HTML fall through to the notice below;
    // Message first copies the mail settings and may return null.
    switch (moduleKind(module)) {
    case ModuleKind::Feed: {
        auto screen = std::make_shared<FeedTableViewController>(url.value_or(""), name.value_or(""));
        screen->setTabBarIndex(index);
        return screen;
    }
    case ModuleKind::GeoRSS:
        locationNeeded = true;
        break;
    case ModuleKind::Message: {
        locationNeeded = true;
        // An absent method compares unequal to "email", so nothing is copied.
        if (readText(fields["settings"]["fields"]["method"]) == std::optional<std::string>("email"))
            copyMailSettings(fields);
        bool encryption = readBoolean(GlobalVariables::getPlist()["configuration"]["encryption"]);
        // With encryption off, the key flag is not consulted and the module falls through to the
        // notice.
        if (encryption && !UserDefaults::standardUserDefaults().boolForKey(encryptionKeySetKey)) {
            KW_LOG("message module %@ waits for its encryption key: no tab this run", name);
            return nullptr;
        }
        break;
    }
    case ModuleKind::Album:
    case ModuleKind::HTML:
        break;
    }
    // Reached by every kind except Feed and the message module that is waiting for its key.
    KW_LOG("module %@ of type %@: not available in this version", name, type);
    return std::make_shared<NoticeViewController>(NoticeViewController::moduleUnavailableMessage(type), name);
}

void AppDelegate::copyMailSettings(const Value& fields)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    const Value& mail = fields["settings"]["fields"];
    // Turns a readable text into a text Value and anything else into an empty Value, which is then
    // stored in place of the setting.
    auto text = [](const Value& value) { return readText(value) ? Value(*readText(value)) : Value(); };
    defaults.setObject("toAddress", text(fields["url"]));
    defaults.setObject("servername", text(mail["server"]));
    // The port may be a number or a text; kept as given, and only when given.
    if (const Value& port = mail["port"]; port.asText())
        defaults.setObject("portNumber", port);
    defaults.setObject("username", text(mail["username"]));
    defaults.setObject("password", text(mail["password"]));
    std::ignore = defaults.synchronize();
}

std::shared_ptr<const Image> AppDelegate::headerBorderImage()
{
    ImageCanvas canvas({320, 44});
    // A canvas that cannot be made gives a null image, which addHeaderBorder passes on to the
    // screen and the bar.
    if (!canvas.isValid())
        return nullptr;
    // When the header image file is missing, the canvas stays blank but still gets the bottom
    // line.
    if (auto image = Image::imageNamed(headerImageFile))
        canvas.context().drawImage(*image, {0, 0, 320, 44});
    // The bar's bottom edge: half the line falls on the canvas.
    canvas.context().drawLine({0, 44}, {320, 44}, Colour::black(), 1);
    return canvas.takeImage();
}

void AppDelegate::addHeaderBorder(NavigationController& navigationController)
{
    auto image = headerBorderImage();
    ViewController* screen = navigationController.topViewController();
    // Only a MasterController top screen keeps the image itself.
    if (auto* master = dynamic_cast<MasterController*>(screen))
        master->setHeaderImage(image);
    // Stored under headerBackgroundTag, the same tag didShowViewController passes to
    // resetBackground.
    setBackgroundImage(*navigationController.navigationBar(), image, headerBackgroundTag);
    // A stack can have no top screen, in which case only the bar is changed.
    if (screen) {
        screen->setTitle(std::nullopt);
        screen->navigationItem().setTitle(std::nullopt);
    }
}

void AppDelegate::applicationWillTerminate()
{
    auto& defaults = UserDefaults::standardUserDefaults();
    // Without tabs (a notice run, or before the splash ends) no order is saved, but the defaults
    // are still written out.
    if (m_tabBarController) {
        std::vector<std::optional<std::string>> titles;
        for (auto& controller : m_tabBarController->viewControllers())
            titles.push_back(controller->tabBarItem().title());
        defaults.setObject(tabBarItemOrderKey, Value(TabOrder::dictionaryForTitles(titles)));
    }
    std::ignore = defaults.synchronize();
    // Thumbnails still waiting for their pause are written before the app goes.
    FeedArchiver::archiveWaitingWrites();
}

bool AppDelegate::shouldSelectViewController(TabBarController&, ViewController&)
{
    // Every tab may be selected.
    return true;
}

void AppDelegate::didEndCustomizingViewControllers(TabBarController&, const std::vector<std::shared_ptr<ViewController>>&, bool changed)
{
    if (changed)
        KW_LOG("tabs rearranged; the order is kept when the app ends");
}

void AppDelegate::didShowViewController(NavigationController& navigationController, ViewController&, bool)
{
    // Runs after each push or pop on every stack that has this delegate.
    resetBackground(*navigationController.navigationBar(), headerBackgroundTag);
}

} // namespace kw
