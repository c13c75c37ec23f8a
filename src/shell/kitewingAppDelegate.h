#pragma once

#include "app/BundleInfo.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

#include <memory>
#include <string>
#include <vector>

namespace kw {

class Image;
class SnoopWindow;
class ViewController;

// The application delegate: runs the launch sequence (version records, archive wipe, the intro
// video, the module tabs with their header images and saved order), keeps the header image
// behind the navigation bars' buttons, and saves the tab order when the app ends.
class kitewingAppDelegate : public TabBarControllerDelegate,
                            public NavigationControllerDelegate,
                            public std::enable_shared_from_this<kitewingAppDelegate> {
public:
    kitewingAppDelegate(std::shared_ptr<SnoopWindow> window, BundleInfo info);
    ~kitewingAppDelegate() override;

    static constexpr const char* tabBarItemOrderKey = "tabBarItemOrder";
    static constexpr const char* splashMovieName = "splashBasic.m4v";

    void applicationDidFinishLaunching();
    // After the intro video (or at once without one): the tabs, in the saved order.
    void continueLaunching();
    void applicationWillTerminate();

    // The 320 x 44 header for a module: the bundle's header_image.png drawn on a clear canvas with
    // a black line along its bottom edge; none when the bundle has no header image.
    std::shared_ptr<const Image> addHeaderBorder(const std::string& moduleName);

    const std::shared_ptr<SnoopWindow>& window() const { return m_window; }
    const std::shared_ptr<TabBarController>& tabBarController() const { return m_tabBarController; }
    bool tabsBuilt() const { return m_tabsBuilt; }

    // TabBarControllerDelegate.
    void didEndCustomizingViewControllers(TabBarController& controller,
                                          const std::vector<std::shared_ptr<ViewController>>& viewControllers,
                                          bool changed) override;
    // NavigationControllerDelegate.
    void didShowViewController(NavigationController& navigationController, ViewController& viewController, bool animated) override;

private:
    std::shared_ptr<SnoopWindow> m_window;
    BundleInfo m_info;
    std::shared_ptr<TabBarController> m_tabBarController;
    bool m_tabsBuilt = false;
};

} // namespace kw
