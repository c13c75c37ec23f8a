/*
 * Passes the body to the shared HTML-to-mail-text conversion.
 */
#include "platform/device/MailComposer.h"

#include "platform/foundation/HTMLText.h"

namespace kw {

std::string plainTextOfHTMLMailBody(const std::string& html)
{
    return mailTextOfHTML(html);
}

} // namespace kw
