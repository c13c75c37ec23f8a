/*
 * Answers reachability questions from the running system. GIO's network monitor decides whether
 * any network is available. The kernel's routing table and sysfs decide whether the default route
 * runs over a wireless interface. Every call reads these sources afresh, so nothing is cached
 * between questions.
 */
#include "platform/device/Reachability.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <sstream>
#include <string>

namespace kw {

namespace {

// The interface that carries the default IPv4 route, from the kernel's routing table.
std::optional<std::string> defaultRouteInterface()
{
    std::ifstream routes("/proc/net/route");
    std::string line;
    // The first line holds the column headings. A file that cannot be read ends the loop at once
    // and gives no interface.
    std::getline(routes, line); // header
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, flags;
        // Each row starts with interface, destination, gateway and flags, the last three in hex.
        // Rows too short to hold them are skipped.
        if (!(fields >> interface >> destination >> gateway >> flags))
            continue;
        // RTF_UP is 0x1.
        if (destination == "00000000" && (std::strtoul(flags.c_str(), nullptr, 16) & 0x1))
            return interface;
    }
    return std::nullopt;
}

bool isWireless(const std::string& interface)
{
    std::error_code error;
    auto base = std::filesystem::path("/sys/class/net") / interface;
    // A wireless interface has one of these sysfs entries. The error_code overloads make a missing
    // interface read as false rather than throw.
    return std::filesystem::exists(base / "wireless", error) || std::filesystem::exists(base / "phy80211", error);
}

class SystemReachability final : public Reachability {
public:
    NetworkStatus internetConnectionStatus() const override
    {
        // The monitor is a process-wide GIO singleton; asking it does not touch the network.
        GNetworkMonitor* monitor = g_network_monitor_get_default();
        if (!monitor || !g_network_monitor_get_network_available(monitor))
            return NetworkStatus::NotReachable;
        // An available network that is not on Wi-Fi, wired Ethernet included, is reported as
        // carrier data.
        return onWiFi() ? NetworkStatus::ReachableViaWiFiNetwork : NetworkStatus::ReachableViaCarrierDataNetwork;
    }

    NetworkStatus localWiFiConnectionStatus() const override
    {
        return onWiFi() ? NetworkStatus::ReachableViaWiFiNetwork : NetworkStatus::NotReachable;
    }

private:
    static bool onWiFi()
    {
        auto interface = defaultRouteInterface();
        return interface && isWireless(*interface);
    }
};

} // namespace

std::shared_ptr<Reachability> createSystemReachability()
{
    return std::make_shared<SystemReachability>();
}

} // namespace kw
