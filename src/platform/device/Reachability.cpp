/*
 * Turns a KITEWING_NETWORK value into fixed internet and Wi-Fi statuses. On each call,
 * createReachability returns either a FixedReachability built from that value or the system
 * service.
 */
#include "platform/device/Reachability.h"

#include "platform/foundation/Log.h"

#include <cstdlib>

namespace kw {

std::optional<Reachability::Statuses> Reachability::parseOverride(std::string_view value)
{
    if (value == "offline")
        return Statuses { NetworkStatus::NotReachable, NetworkStatus::NotReachable };
    // Cellular means the internet is reachable through the carrier while Wi-Fi is not.
    if (value == "cellular")
        return Statuses { NetworkStatus::ReachableViaCarrierDataNetwork, NetworkStatus::NotReachable };
    if (value == "wifi")
        return Statuses { NetworkStatus::ReachableViaWiFiNetwork, NetworkStatus::ReachableViaWiFiNetwork };
    return std::nullopt;
}

std::shared_ptr<Reachability> createReachability()
{
    const char* forced = std::getenv("KITEWING_NETWORK");
    // An unset or empty variable goes straight to the system service, and an unknown value is
    // logged first.
    if (forced && *forced) {
        if (auto statuses = Reachability::parseOverride(forced))
            return std::make_shared<FixedReachability>(statuses->internet, statuses->wifi);
        KW_LOG_AT(nullptr, "KITEWING_NETWORK=%@ is not offline, cellular or wifi; using the system's network status", forced);
    }
    return createSystemReachability();
}

} // namespace kw
