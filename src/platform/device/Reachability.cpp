#include "platform/device/Reachability.h"

#include "platform/foundation/Log.h"
#include "platform/headless/HeadlessReachability.h"

#include <cstdlib>
#include <mutex>

namespace kw {

namespace {

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Reachability>& sharedSlot()
{
    static std::shared_ptr<Reachability> slot;
    return slot;
}

} // namespace

std::optional<Reachability::Statuses> Reachability::parseOverride(std::string_view value)
{
    if (value == "offline")
        return Statuses { NetworkStatus::NotReachable, NetworkStatus::NotReachable };
    if (value == "cellular")
        return Statuses { NetworkStatus::ReachableViaCarrierDataNetwork, NetworkStatus::NotReachable };
    if (value == "wifi")
        return Statuses { NetworkStatus::ReachableViaWiFiNetwork, NetworkStatus::ReachableViaWiFiNetwork };
    return std::nullopt;
}

Reachability& Reachability::shared()
{
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) {
        const char* forced = std::getenv("KITEWING_NETWORK");
        if (forced && *forced) {
            if (auto statuses = parseOverride(forced))
                slot = std::make_shared<HeadlessReachability>(statuses->internet, statuses->wifi);
            else
                KW_LOG_AT(nullptr, "KITEWING_NETWORK=%@ is not offline, cellular or wifi; using the system's network status", forced);
        }
        if (!slot)
            slot = createSystemReachability();
    }
    return *slot;
}

void Reachability::setShared(std::shared_ptr<Reachability> reachability)
{
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(reachability);
}

} // namespace kw
