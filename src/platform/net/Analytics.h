#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kw {

// The usage-analytics reporter: the app starts one session per run with its analytics key and
// may report named events in it. The desktop reports to the analytics endpoint the services
// settings name (and only logs when none is configured); headless, sessions and events are
// recorded for tests. Main thread; reporting never blocks it.
class Analytics {
public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    virtual ~Analytics() = default;

    virtual void startSession(const std::string& apiKey) = 0;
    virtual void logEvent(const std::string& name, const Parameters& parameters = {}) = 0;

    // An ad network's own usage analytics, started at launch for the network the app shows ads
    // from: identified by the app's identifier at that network and a version, never with the
    // device's location. Reported as the event "network_analytics_started".
    virtual void startNetworkAnalytics(const std::string& network, const std::string& applicationId, const std::string& version)
    {
        logEvent(networkAnalyticsEvent, {{"network", network}, {"application", applicationId}, {"version", version}});
    }

    static constexpr const char* networkAnalyticsEvent = "network_analytics_started";
};

} // namespace kw
