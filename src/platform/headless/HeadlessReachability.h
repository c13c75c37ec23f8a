/*
 * Answers reachability queries from two stored statuses that tests or a command-line override set
 * directly; the preset methods switch both statuses at once to a common network situation.
 */
#pragma once

#include "platform/device/Reachability.h"

#include <atomic>

namespace kw {

// A reachability service whose answers are set by hand: tests, and the KITEWING_NETWORK override.
class HeadlessReachability final : public Reachability {
public:
    // With no arguments both the internet and the local Wi-Fi status start as reachable over
    // Wi-Fi.
    explicit HeadlessReachability(NetworkStatus internet = NetworkStatus::ReachableViaWiFiNetwork,
                                  NetworkStatus wifi = NetworkStatus::ReachableViaWiFiNetwork)
        : m_internet(internet)
        , m_wifi(wifi)
    {
    }

    NetworkStatus internetConnectionStatus() const override { return m_internet; }
    NetworkStatus localWiFiConnectionStatus() const override { return m_wifi; }

    // Each status is atomic on its own, so the two stores here are separate steps rather than one.
    void setStatuses(NetworkStatus internet, NetworkStatus wifi)
    {
        m_internet = internet;
        m_wifi = wifi;
    }
    void setOffline() { setStatuses(NetworkStatus::NotReachable, NetworkStatus::NotReachable); }
    // Cellular means the internet can be reached by carrier data while local Wi-Fi cannot.
    void setCellular() { setStatuses(NetworkStatus::ReachableViaCarrierDataNetwork, NetworkStatus::NotReachable); }
    void setWiFi() { setStatuses(NetworkStatus::ReachableViaWiFiNetwork, NetworkStatus::ReachableViaWiFiNetwork); }

private:
    std::atomic<NetworkStatus> m_internet;
    std::atomic<NetworkStatus> m_wifi;
};

} // namespace kw
