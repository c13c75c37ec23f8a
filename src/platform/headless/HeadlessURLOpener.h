#pragma once

#include "platform/device/URLOpener.h"

#include <string>
#include <vector>

namespace kw {

// Records the addresses the app hands to the system. Like the desktop it accepts any address with
// a scheme, and refuses the rest.
class HeadlessURLOpener final : public URLOpener {
public:
    using URLOpener::openURL;
    bool canOpenURL(const std::string& url) const override;
    bool openURL(const std::string& url, std::function<void()> failedAfterStarting) override;

    const std::vector<std::string>& opened() const { return m_opened; }
    // A desktop with no program for any address (no browser, no mail program): nothing opens.
    void setNothingInstalled(bool nothing) { m_nothingInstalled = nothing; }
    // A desktop whose handlers start and then fail (they name a program that is not there): each
    // opening is taken, and its failure told on a later turn.
    void setHandlersFailAfterStarting(bool fail) { m_handlersFail = fail; }

private:
    std::vector<std::string> m_opened;
    bool m_nothingInstalled = false;
    bool m_handlersFail = false;
};

} // namespace kw
