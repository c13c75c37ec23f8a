/*
 * Decides which addresses count as openable and records each one it accepts; a failure after
 * starting is imitated by posting the caller's callback to the main run loop.
 */
#include "platform/headless/HeadlessURLOpener.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cctype>

namespace kw {

bool HeadlessURLOpener::canOpenURL(const std::string& url) const
{
    if (m_nothingInstalled)
        return false;
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    auto colon = url.find(':');
    // Needs a colon after a leading letter: "mailto:x" passes, while ":x" and "1a:x" fail.
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    return std::all_of(url.begin(), url.begin() + std::ptrdiff_t(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

bool HeadlessURLOpener::openURL(const std::string& url, std::function<void()> failedAfterStarting)
{
    if (!canOpenURL(url))
        return false;
    m_opened.push_back(url);
    // The address is recorded first, so opened() lists it either way; the callback runs on a later
    // turn, never inside openURL().
    if (m_handlersFail && failedAfterStarting)
        RunLoop::main()->post(std::move(failedAfterStarting));
    return true;
}

} // namespace kw
