#pragma once

#include "platform/device/MailComposer.h"

#include <memory>
#include <string>

namespace kw {

class URLOpener;

// Hands a message to the user's own mail program the way Linux desktop apps do: `xdg-email
// --utf8 --subject S --body TEXT` (no address: the user picks one there; an empty subject or text
// is left out, which xdg-email would refuse), its exit status telling
// whether the program took it. Where xdg-email is not installed, a mailto: address with the subject
// and body goes to the desktop's handler for mailto: through the URL opener facility. Both take
// plain text only, so an HTML body goes as its text with the links written out.
class SystemMailComposer final : public MailComposer {
public:
    // `urlOpener` opens the mailto: address when xdg-email is missing (the platform's own).
    explicit SystemMailComposer(std::shared_ptr<URLOpener> urlOpener);

    // The program looked for on PATH.
    static constexpr const char* programName = "xdg-email";

    bool canSendMail() const override;
    void compose(MailMessage message, std::function<void(MailComposeResult)> finished) override;

    // The mailto: address for a message (subject and text as query values, line breaks as CRLF).
    static std::string mailtoURL(const MailMessage& message, const std::string& text);

private:
    std::shared_ptr<URLOpener> m_urlOpener;
};

} // namespace kw
