#pragma once

#include "platform/device/MailComposer.h"

#include <functional>
#include <optional>
#include <vector>

namespace kw {

// A mail program that keeps every message it is handed, for tests and snapshots. Like the desktop
// it reports on a later turn of the main loop: by default Sent, posted as the message arrives;
// a test that holds messages decides the result itself with finishLast().
class HeadlessMailComposer final : public MailComposer {
public:
    bool canSendMail() const override { return m_canSendMail; }
    void setCanSendMail(bool can) { m_canSendMail = can; }
    void compose(MailMessage message, std::function<void(MailComposeResult)> finished) override;

    const std::vector<MailMessage>& messages() const { return m_messages; }

    // Held messages wait for finishLast(); releasing the hold does not finish those waiting.
    void setHoldsMessages(bool holds) { m_holdsMessages = holds; }
    bool holdsMessages() const { return m_holdsMessages; }
    // Whether the last message still waits for its result.
    bool isWaiting() const { return static_cast<bool>(m_waiting); }
    // Reports `result` for the last message held (at once, as the mail program would when the
    // user is done); nothing when none waits.
    void finishLast(MailComposeResult result);

private:
    std::vector<MailMessage> m_messages;
    std::function<void(MailComposeResult)> m_waiting;
    bool m_holdsMessages = false;
    bool m_canSendMail = true;
};

} // namespace kw
