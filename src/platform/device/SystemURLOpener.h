#pragma once

#include "platform/device/URLOpener.h"

namespace kw {

// Opens addresses with the desktop's default handler for their scheme (GIO, as xdg-open does).
// An address without a scheme, or whose scheme nothing on the system handles, cannot be opened.
//
// The program is started with its output going nowhere (a handler's complaints, such as a shell's
// "firefox: not found", are no news to the person in the terminal); one that ends with a failure
// within `failureWindow` of starting is reported as failed after starting.
class SystemURLOpener final : public URLOpener {
public:
    static constexpr int failureWindowSeconds = 10;

    using URLOpener::openURL;
    bool canOpenURL(const std::string& url) const override;
    bool openURL(const std::string& url, std::function<void()> failedAfterStarting) override;
};

} // namespace kw
