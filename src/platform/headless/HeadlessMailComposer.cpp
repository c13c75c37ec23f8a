/*
 * Stores each message, then either posts Sent to the main loop or, while holding, parks the
 * completion for finishLast().
 */
#include "platform/headless/HeadlessMailComposer.h"

#include "platform/foundation/RunLoop.h"

#include <utility>

namespace kw {

void HeadlessMailComposer::compose(MailMessage message, std::function<void(MailComposeResult)> finished)
{
    m_messages.push_back(std::move(message));
    if (m_holdsMessages) {
        // Only one completion is kept: a second compose while holding replaces the first, which is
        // then dropped without being called.
        m_waiting = std::move(finished);
        return;
    }
    // Posted rather than called, so compose() returns before its completion runs.
    RunLoop::main()->post([finished = std::move(finished)] {
        if (finished)
            finished(MailComposeResult::Sent);
    });
}

void HeadlessMailComposer::finishLast(MailComposeResult result)
{
    // Taken out before the call, so a completion that composes again can park a new one, and a
    // second finishLast does nothing.
    auto finished = std::exchange(m_waiting, nullptr);
    if (finished)
        finished(result);
}

} // namespace kw
