#pragma once

#include "platform/device/URLOpener.h"

namespace kw {

// Opens addresses with the desktop's default handler for their scheme (GIO, as xdg-open does).
// An address without a scheme, or whose scheme nothing on the system handles, cannot be opened.
class SystemURLOpener final : public URLOpener {
public:
    bool canOpenURL(const std::string& url) const override;
    bool openURL(const std::string& url) override;
};

} // namespace kw
