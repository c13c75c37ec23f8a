#pragma once

#include <functional>
#include <string>

namespace kw {

// Opens an address outside the app: the desktop's default handler for its scheme (a browser for
// web pages, the mail program for mailto:, the dialer's handler for tel:).
class URLOpener {
public:
    virtual ~URLOpener() = default;
    virtual bool canOpenURL(const std::string& url) const = 0;
    // False when nothing takes the address. A program started for it may still fail on its own
    // a moment later (a handler that names a browser this computer does not have): then
    // `failedAfterStarting` is called once, on the main thread.
    virtual bool openURL(const std::string& url, std::function<void()> failedAfterStarting) = 0;
    bool openURL(const std::string& url) { return openURL(url, {}); }
};

} // namespace kw
