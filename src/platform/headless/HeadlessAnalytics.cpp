/*
 * Records each call in arrival order, keeping the key in full for tests to read, while the log
 * line shows it only through redactedSecret.
 */
#include "platform/headless/HeadlessAnalytics.h"

#include "platform/foundation/Log.h"

namespace kw {

void HeadlessAnalytics::startSession(const std::string& apiKey)
{
    KW_LOG("analytics session started with key %@", redactedSecret(apiKey));
    m_sessions.push_back(apiKey);
}

void HeadlessAnalytics::logEvent(const std::string& name, const Parameters& parameters)
{
    KW_LOG("analytics event %@", name);
    m_events.push_back({name, parameters});
}

} // namespace kw
