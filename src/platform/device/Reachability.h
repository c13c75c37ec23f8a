#pragma once

#include <atomic>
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

// What a running app uses: the KITEWING_NETWORK override (offline | cellular | wifi) when it is
// set, else the system's service. The environment is read here, once, so changing it later does
// not flip a running app.
std::shared_ptr<Reachability> createReachability();

// A service whose answers are set by hand: the KITEWING_NETWORK override, and the headless backend.
class FixedReachability final : public Reachability {
public:
    explicit FixedReachability(NetworkStatus internet = NetworkStatus::ReachableViaWiFiNetwork,
                               NetworkStatus wifi = NetworkStatus::ReachableViaWiFiNetwork)
        : m_internet(internet)
        , m_wifi(wifi)
    {
    }

    NetworkStatus internetConnectionStatus() const override { return m_internet; }
    NetworkStatus localWiFiConnectionStatus() const override { return m_wifi; }

    void setStatuses(NetworkStatus internet, NetworkStatus wifi)
    {
        m_internet = internet;
        m_wifi = wifi;
    }
    void setOffline() { setStatuses(NetworkStatus::NotReachable, NetworkStatus::NotReachable); }
    void setCellular() { setStatuses(NetworkStatus::ReachableViaCarrierDataNetwork, NetworkStatus::NotReachable); }
    void setWiFi() { setStatuses(NetworkStatus::ReachableViaWiFiNetwork, NetworkStatus::ReachableViaWiFiNetwork); }

private:
    std::atomic<NetworkStatus> m_internet;
    std::atomic<NetworkStatus> m_wifi;
};

} // namespace kw
