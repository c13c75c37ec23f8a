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

} // namespace
} // namespace kw
