#pragma once

#include <memory>
#include <optional>
#include <string_view>

namespace kw {

// How the device can reach the network right now. The numbers are the ones callers compare
// against: 0 is not reachable, 2 is reachable through Wi-Fi.
enum class NetworkStatus {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaWiFiNetwork = 2,
};

// The network reachability service. Answers from what the system knows at the moment of the call;
// never waits for the network or tries a connection.
class Reachability {
public:
    virtual ~Reachability() = default;

    // Any status but NotReachable means the internet can be reached.
    virtual NetworkStatus internetConnectionStatus() const = 0;
    // ReachableViaWiFiNetwork when the local network is Wi-Fi, else NotReachable.
    virtual NetworkStatus localWiFiConnectionStatus() const = 0;

    // The process's service: the one installed, else the KITEWING_NETWORK override
    // (offline | cellular | wifi) when set, else the system's.
    static Reachability& shared();
    static void setShared(std::shared_ptr<Reachability> reachability);

    // Parses a KITEWING_NETWORK value; nothing for an unknown one.
    struct Statuses {
        NetworkStatus internet;
        NetworkStatus wifi;
    };
    static std::optional<Statuses> parseOverride(std::string_view value);
};

// The real service on Linux: GIO's network monitor for internet availability, and Wi-Fi when the
// interface of the default route is wireless.
std::shared_ptr<Reachability> createSystemReachability();

} // namespace kw
