#pragma once

#include "platform/ui/core/Geometry.h"
#include "platform/ui/core/Orientation.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kw {

class AlertView;
class Window;

// The running app as the screens see it: its key window, the status bar over the top 20 points
// (hidden or not, with the network-activity indicator), the device's orientation, and opening
// addresses with the system. One per process; main thread.
class Application {
public:
    static Application& shared();

    static constexpr double statusBarHeight = 20;

    const std::shared_ptr<Window>& keyWindow() const { return m_keyWindow; }
    void setKeyWindow(std::shared_ptr<Window> window);

    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    // The status bar's area in the key window (empty when hidden).
    Rect statusBarFrame() const;
    // The key window's area below the status bar: where a root screen goes.
    Rect applicationFrame() const;

    bool isNetworkActivityIndicatorVisible() const { return m_networkActivityIndicatorVisible; }
    void setNetworkActivityIndicatorVisible(bool visible);

    // The name at the status bar's left: the app's own name once an app has launched ("kitewing"
    // until then, and for the toolkit's own screens).
    const std::string& statusBarName() const { return m_statusBarName; }
    void setStatusBarName(std::string name);

    // The time the status bar shows ("9:41 PM"); a snapshot fixes it so pictures compare.
    std::string statusBarTimeText() const;
    void setStatusBarClock(std::function<std::string()> clock) { m_clock = std::move(clock); }

    // The device turned. The key window follows when its screen allows the orientation.
    InterfaceOrientation deviceOrientation() const { return m_deviceOrientation; }
    void setDeviceOrientation(InterfaceOrientation orientation);
    InterfaceOrientation statusBarOrientation() const;

    // Hands the address to the system (the desktop's default handler) when the address policy
    // lets it leave the app (web pages and mail); a refused one is logged and the user told in an
    // alert, as is one that nothing on the desktop would open. False when it was not opened.
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const;
    // Tells the user in a short alert that the link to `url` was not followed, and why. A page
    // can ask many times a second; while one such alert shows, the next is only logged.
    void showRefusedAddressAlert(std::string_view url);
    static constexpr const char* notOpenedTitle = "Could Not Open";

    // Back to the state of a fresh launch: no key window, status bar shown and idle, portrait. A
    // new screen (a test's, a snapshot's) starts from here.
    void reset();

private:
    Application() = default;
    void statusBarChanged();
    // One alert about addresses at a time: while one shows, the next is only logged.
    void showAddressAlert(std::string title, std::string message);

    std::shared_ptr<Window> m_keyWindow;
    std::weak_ptr<AlertView> m_addressAlert;
    bool m_statusBarHidden = false;
    bool m_networkActivityIndicatorVisible = false;
    InterfaceOrientation m_deviceOrientation = InterfaceOrientation::Portrait;
    std::function<std::string()> m_clock;
    std::string m_statusBarName = defaultStatusBarName;
    static constexpr const char* defaultStatusBarName = "kitewing";
};

} // namespace kw
