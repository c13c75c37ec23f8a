#pragma once

#include <string>

namespace kw {

// Opens an address outside the app: the desktop's default handler for its scheme (a browser for
// web pages, the mail program for mailto:, the dialer's handler for tel:).
class URLOpener {
public:
    virtual ~URLOpener() = default;
    virtual bool canOpenURL(const std::string& url) const = 0;
    virtual bool openURL(const std::string& url) = 0;
};

} // namespace kw
