#pragma once

#include "app/BundleInfo.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBarController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw {

class Image;
class NoticeViewController;
class SnoopWindow;
class SplashViewController;
class Value;
class ViewController;
class WebpageViewController;

// The application delegate: runs the launch sequence (version records, archive wipe, the
// analytics session, then the login notice, the intro video or the tabs), builds one navigation
// stack per module with its screen, title, icon and header image in the user's saved order, keeps
// the header image behind the navigation bars' buttons, and saves the tab order when the app ends.
// Main thread.
class AppDelegate : public TabBarControllerDelegate,
                            public NavigationControllerDelegate,
                            public std::enable_shared_from_this<AppDelegate> {
public:
    // Starts the ad network's analytics when the configuration shows Medialets ads.
    AppDelegate(std::shared_ptr<SnoopWindow> window, BundleInfo info);
    ~AppDelegate() override;

    // User-default keys.
    static constexpr const char* versionKey = BundleInfo::versionKey;
    static constexpr const char* buildNumberKey = "build_number_preference";
    static constexpr const char* revisionKey = "revision_preference";
    static constexpr const char* resetKey = "reset_preference";
    static constexpr const char* tabBarItemOrderKey = "tabBarItemOrder";
    static constexpr const char* encryptionKeySetKey = "encryption_key_set";

    // The services setting naming the analytics key, and the key used when none is set.
    static constexpr const char* analyticsKeySetting = "analytics_key";
    static constexpr const char* defaultAnalyticsKey = "KW7T3M9Q2XHD4NB8RC5F";

    static constexpr const char* loginURLMissingMessage = "Login URL can not be NULL or Empty.";

    void applicationDidFinishLaunching();
    // Builds the tabs, once: after the intro video, or at once without one.
    void continueLaunching();
    // Saves the tab order and writes the user defaults out.
    void applicationWillTerminate();

    // Gives a module's stack its header: the 320 x 44 header image (header_image.png with a black
    // line along its bottom edge) kept by the module screen, installed behind the bar's content,
    // and the screen's title cleared so the image shows alone.
    void addHeaderBorder(NavigationController& navigationController);
    // That header image, drawn afresh.
    static std::shared_ptr<const Image> headerBorderImage();

    const std::shared_ptr<SnoopWindow>& window() const { return m_window; }
    const BundleInfo& bundleInfo() const { return m_info; }
    const std::shared_ptr<TabBarController>& tabBarController() const { return m_tabBarController; }
    // The navigation stack built last.
    const std::shared_ptr<NavigationController>& navigationController() const { return m_navigationController; }
    // The one in-app browser, made with the tabs; the feed lists and entry screens push it.
    const std::shared_ptr<WebpageViewController>& webpageController() const { return m_webpageController; }
    const std::shared_ptr<SplashViewController>& splashViewController() const { return m_splashViewController; }
    // The screen that says why the app cannot be entered, when it shows.
    const std::shared_ptr<NoticeViewController>& noticeViewController() const { return m_noticeViewController; }
    bool tabsBuilt() const { return m_tabsBuilt; }

    // TabBarControllerDelegate.
    bool shouldSelectViewController(TabBarController& controller, ViewController& viewController) override;
    void didEndCustomizingViewControllers(TabBarController& controller,
                                          const std::vector<std::shared_ptr<ViewController>>& viewControllers,
                                          bool changed) override;
    // NavigationControllerDelegate: after every push or pop, the header image goes back behind
    // the new title and buttons.
    void didShowViewController(NavigationController& navigationController, ViewController& viewController, bool animated) override;

private:
    // Places for outward reports that this version does not send yet.
    void sendInstallPing();
    void registerForRemoteNotifications();

    void recordVersion();
    void startAnalytics();
    void showNotice(std::string message);
    // The screen for the module at `index`; none when it gets no tab this run.
    std::shared_ptr<ViewController> moduleScreen(const Value& module, int index, bool& locationNeeded);
    void copyMailSettings(const Value& fields);

    std::shared_ptr<SnoopWindow> m_window;
    BundleInfo m_info;
    std::shared_ptr<TabBarController> m_tabBarController;
    std::shared_ptr<NavigationController> m_navigationController;
    std::shared_ptr<SplashViewController> m_splashViewController;
    std::shared_ptr<WebpageViewController> m_webpageController;
    std::shared_ptr<NoticeViewController> m_noticeViewController;
    bool m_tabsBuilt = false;
};

} // namespace kw
