#include "platform/net/URL.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(URL, HostOfURL)
{
    struct Case {
        const char* url;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        { "http://Feeds.Example.com/rss.xml", "Feeds.Example.com" },
        { "https://user:secret@example.com:8443/a?b#c", "example.com" },
        { "HTTP://example.com", "example.com" },
        { "http://[::1]:8080/", "[::1]" },
        { "feed://example.com/rss", "example.com" },
        { "http://example.com?q=//other.example", "example.com" },
        { "file:///etc/hosts", std::nullopt },
        { "example.com/rss.xml", std::nullopt },
        { "/relative/path", std::nullopt },
        { "//example.com/rss", std::nullopt },
        { "http://", std::nullopt },
        { "mailto:someone@example.com", std::nullopt },
        { "http://exa mple.com/", std::nullopt },
        { "http://example.com/my feed.xml", "example.com" },
        { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostOfURL(c.url), c.host) << '"' << c.url << '"';
}

TEST(URL, SchemeAndWebOrigin)
{
    struct Case {
        const char* url;
        std::optional<std::string> scheme;
        std::optional<std::string> origin;
    };
    const Case cases[] = {
        { "HTTP://Example.com/a", "http", "http://Example.com" },
        { "https://example.com:8443/news/?a#b", "https", "https://example.com:8443" },
        { "http://127.0.0.1:18931/", "http", "http://127.0.0.1:18931" },
        { "http://user:pw@example.com/", "http", "http://example.com" },
        { "file:///etc/passwd", "file", std::nullopt },
        { "javascript:alert(1)", "javascript", std::nullopt },
        { "data:text/html,<b>x</b>", "data", std::nullopt },
        { "kitewing-resource:///play-button.jpg", "kitewing-resource", std::nullopt },
        { "http://", "http", std::nullopt },
        // A browser strips the space and reads file:; a scheme here would be a different one.
        { " file:///etc/passwd", std::nullopt, std::nullopt },
        { "fi\tle:///etc/passwd", std::nullopt, std::nullopt },
        { "1http://x", std::nullopt, std::nullopt },
        { "/relative/a.png", std::nullopt, std::nullopt },
        { "a.png", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(schemeOfURL(c.url), c.scheme) << '"' << c.url << '"';
        EXPECT_EQ(webOriginOfURL(c.url), c.origin) << '"' << c.url << '"';
        EXPECT_EQ(isWebURL(c.url), c.origin.has_value()) << '"' << c.url << '"';
    }
}

// Relative references resolve as a page resolves its links: the base's port and path stay.
TEST(URL, ResolveWebURL)
{
    struct Case {
        const char* base;
        const char* reference;
        std::optional<std::string> resolved;
    };
    const Case cases[] = {
        { "http://127.0.0.1:18931/", "x.png", "http://127.0.0.1:18931/x.png" },
        { "http://127.0.0.1:18931", "x.png", "http://127.0.0.1:18931/x.png" },
        { "http://h.example:81/news/today.html", "img/a.png", "http://h.example:81/news/img/a.png" },
        { "http://h.example:81/news/today.html", "/img/a.png", "http://h.example:81/img/a.png" },
        { "http://h.example/news/", "../a.png", "http://h.example/a.png" },
        { "https://h.example/news/", "//cdn.example/a.png", "https://cdn.example/a.png" },
        { "http://h.example/news/", "my photo.png", "http://h.example/news/my%20photo.png" },
        { "http://h.example/a", "http://other.example/b", "http://other.example/b" },
        // An absolute reference of another scheme stays what it is; the caller decides.
        { "http://h.example/", "file:///etc/passwd", "file:///etc/passwd" },
        // What is relative here stays on the web, whatever libcurl takes for a scheme.
        { "HTTPS://Upw@[::1]:84", "...browser://l//./../etc/passwd", std::nullopt },
        // Only a web address is a base.
        { "file:///", "x.png", std::nullopt },
        { "feed://h.example/rss", "x.png", std::nullopt },
        { "h.example", "x.png", std::nullopt },
        { "", "x.png", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveWebURL(c.base, c.reference), c.resolved) << c.base << " + " << c.reference;
}

} // namespace
} // namespace kw
