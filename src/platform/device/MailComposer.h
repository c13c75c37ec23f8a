#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kw {

enum class MailComposeResult {
    Cancelled,
    Saved,
    Sent,
    Failed,
};

struct MailMessage {
    std::string subject;
    std::string body;
    bool bodyIsHTML = false;
    std::vector<std::string> toRecipients;
};

// Hands a message to the user's mail program to finish and send: on the desktop, xdg-email (or a
// mailto: address for the default handler when xdg-email is missing), which take plain text, so an
// HTML body goes as its text with every link's address written out; headless, the message is
// recorded. `finished` runs once, on the main thread, when the mail program has taken the message
// (Sent) or could not (Failed).
class MailComposer {
public:
    virtual ~MailComposer() = default;
    virtual bool canSendMail() const = 0;
    virtual void compose(MailMessage message, std::function<void(MailComposeResult)> finished) = 0;
};

// The text a plain-text mail program gets for an HTML body: line breaks for <br> and block ends,
// each link as its text followed by its address in angle brackets when they differ, entities
// decoded, tags dropped.
std::string plainTextOfHTMLMailBody(const std::string& html);

} // namespace kw
