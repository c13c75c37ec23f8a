#pragma once

#include <string>
#include <vector>

namespace kw::test {

// Addresses a feed, a page or a service may hand the app, and where the one address policy lets
// each go: shown as a page in a web view, taken as a page's base (its origin), handed to the
// desktop. The doors' tests run every row through every door.
struct StrangeAddress {
    std::string url;
    bool page;
    bool base;
    bool desktop;
};

inline const std::vector<StrangeAddress>& strangeAddresses()
{
    static const std::vector<StrangeAddress> rows = {
        {"http://gazette.example/a", true, true, true},
        {"HTTPS://Gazette.example:8443/a?b=1#c", true, true, true},
        // A browser strips what lies around an address before reading it.
        {" \n http://gazette.example/padded \n", true, true, true},
        {"about:blank", true, false, false},
        {"mailto:editor@gazette.example", false, false, true},
        {"mailto:", false, false, false},
        {"file:///etc/passwd", false, false, false},
        {"FILE:///etc/passwd", false, false, false},
        {" file:///etc/passwd", false, false, false},
        {"fi\tle:///etc/passwd", false, false, false},
        {"file:///etc/passwd#browser://x", false, false, false},
        {"data:text/html,<script>alert(1)</script>", false, false, false},
        {"javascript:alert(document.cookie)", false, false, false},
        {"blob:http://gazette.example/0b8e", false, false, false},
        {"view-source:http://gazette.example/", false, false, false},
        {"about:config", false, false, false},
        {"sftp://127.0.0.1/itunes.apple.com", false, false, false},
        {"ftp://gazette.example/a", false, false, false},
        {"kitewing-resource:///play-button.jpg", false, false, false},
        {"play-video://x", false, false, false},
        {"http://", false, false, false},
        {"//gazette.example/a", false, false, false},
        {"", false, false, false},
    };
    return rows;
}

} // namespace kw::test
