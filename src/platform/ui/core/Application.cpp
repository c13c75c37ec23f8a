/*
 * Holds the single Application's state: the key window, status bar flags and name, device
 * orientation, an optional clock, and a weak handle to the last address alert. Each status bar
 * setter that changes something goes through statusBarChanged(), which repaints only the top strip
 * of the key window. openURL checks the address policy, hands the policy's reading of the address
 * to the platform's URL opener, and reports a failure in an alert. showAddressAlert keeps such
 * alerts to one visible at a time.
 */
#include "platform/ui/core/Application.h"

#include "platform/Platform.h"
#include "platform/device/URLOpener.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/QuotedText.h"
#include "platform/net/AddressPolicy.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/core/Window.h"

#include <ctime>

namespace kw {

Application& Application::shared()
{
    // Made once and never destroyed: screens may ask while the process ends.
    static auto* application = new Application;
    return *application;
}

void Application::setKeyWindow(std::shared_ptr<Window> window)
{
    m_keyWindow = std::move(window);
    // The alert presenter hears only about a window being set, not about the key window being
    // cleared.
    if (auto platform = Platform::current(); platform && m_keyWindow && platform->alertPresenter())
        platform->alertPresenter()->keyWindowChanged();
}

void Application::reset()
{
    m_keyWindow = nullptr;
    m_statusBarHidden = false;
    m_networkActivityIndicatorVisible = false;
    m_deviceOrientation = InterfaceOrientation::Portrait;
    m_clock = nullptr;
    m_addressAlert.reset();
    m_statusBarName = defaultStatusBarName;
}

void Application::setStatusBarName(std::string name)
{
    if (name == m_statusBarName)
        return;
    m_statusBarName = std::move(name);
    statusBarChanged();
}

void Application::statusBarChanged()
{
    // Repaints just the status bar strip: the key window's full width by statusBarHeight.
    if (m_keyWindow)
        m_keyWindow->invalidate({0, 0, m_keyWindow->bounds().width(), statusBarHeight});
}

void Application::setStatusBarHidden(bool hidden, bool)
{
    if (hidden == m_statusBarHidden)
        return;
    m_statusBarHidden = hidden;
    statusBarChanged();
}

Rect Application::statusBarFrame() const
{
    if (m_statusBarHidden)
        return {};
    // Without a key window, a 320-point width is assumed.
    double width = m_keyWindow ? m_keyWindow->bounds().width() : 320;
    return {0, 0, width, statusBarHeight};
}

Rect Application::applicationFrame() const
{
    Size size = m_keyWindow ? m_keyWindow->bounds().size : Size{320, 480};
    double top = m_statusBarHidden ? 0 : statusBarHeight;
    // A 320×480 window with the bar shown gives {0, 20, 320, 460}.
    return {0, top, size.width, size.height - top};
}

void Application::setNetworkActivityIndicatorVisible(bool visible)
{
    if (visible == m_networkActivityIndicatorVisible)
        return;
    m_networkActivityIndicatorVisible = visible;
    statusBarChanged();
}

std::string Application::statusBarTimeText() const
{
    // A clock that has been set replaces the real time.
    if (m_clock)
        return m_clock();
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // 12-hour time: hour 0 shows as 12 AM, 12 as 12 PM, and 21:41 as "9:41 PM".
    int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d %s", hour, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

void Application::setDeviceOrientation(InterfaceOrientation orientation)
{
    m_deviceOrientation = orientation;
    if (m_keyWindow)
        m_keyWindow->rotateTo(orientation);
}

InterfaceOrientation Application::statusBarOrientation() const
{
    return m_keyWindow ? m_keyWindow->orientation() : InterfaceOrientation::Portrait;
}

bool Application::openURL(const std::string& url)
{
    if (!addressPolicy::allowsDesktop(url)) {
        showRefusedAddressAlert(url);
        return false;
    }
    // The desktop gets exactly the address the policy read.
    std::string address(addressPolicy::addressAsRead(url));
    // No program for it (no browser, no mail program), the desktop would not start one, or the one
    // it started failed: the person pressed something and is waiting, so it is said on screen,
    // not in a terminal.
    auto notOpened = [address](const char* what) {
        KW_LOG_AT(nullptr, "%@ %@", what, address.substr(0, 200));
        shared().showAddressAlert(notOpenedTitle, stringWithFormat("Nothing on this computer could open %@.", quotedForMessage(address, 80)));
    };
    // A false return means nothing would open it, and is reported here; the callback covers a
    // program that started and later failed. Both paths show the same alert and differ only in the
    // log line.
    if (Platform::current()->urlOpener()->openURL(address, [notOpened] { notOpened("the program started for it failed:"); }))
        return true;
    notOpened("nothing opened");
    return false;
}

bool Application::canOpenURL(const std::string& url) const
{
    // Both the policy and the platform's opener must accept the address.
    return addressPolicy::allowsDesktop(url) && Platform::current()->urlOpener()->canOpenURL(url);
}

void Application::showRefusedAddressAlert(std::string_view url)
{
    KW_LOG("refused to open %@", std::string(url.substr(0, 200)));
    showAddressAlert("Link Not Opened", addressPolicy::refusalMessage(url));
}

void Application::showAddressAlert(std::string title, std::string message)
{
    // While the previous alert still shows, this one is dropped; the log line was already written.
    if (auto shown = m_addressAlert.lock(); shown && shown->isVisible())
        return;
    auto alert = AlertView::create(std::move(title), std::move(message), {}, "OK");
    m_addressAlert = alert;
    alert->show();
}

} // namespace kw
