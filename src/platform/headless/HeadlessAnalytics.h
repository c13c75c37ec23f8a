#pragma once

#include "platform/net/Analytics.h"

#include <string>
#include <vector>

namespace kw {

// Analytics without a network: keeps every session and event for tests to read, and logs them
// as the desktop reporter does without an endpoint. Main thread.
class HeadlessAnalytics final : public Analytics {
public:
    struct Event {
        std::string name;
        Parameters parameters;
    };

    void startSession(const std::string& apiKey) override;
    void logEvent(const std::string& name, const Parameters& parameters = {}) override;

    // The keys of the sessions started, in order.
    const std::vector<std::string>& sessions() const { return m_sessions; }
    const std::vector<Event>& events() const { return m_events; }

private:
    std::vector<std::string> m_sessions;
    std::vector<Event> m_events;
};

} // namespace kw
