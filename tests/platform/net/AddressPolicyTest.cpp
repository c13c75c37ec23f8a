#include "platform/net/AddressPolicy.h"

#include "support/StrangeAddresses.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(AddressPolicy, WhereEachAddressMayGo)
{
    // Each row of the shared table carries the expected verdict for all three destinations, so a
    // new row is checked here with no change to this test.
    for (auto& row : test::strangeAddresses()) {
        // The address is quoted in the trace so that a leading or trailing space in a failing row
        // stays visible.
        SCOPED_TRACE('"' + row.url + '"');
        EXPECT_EQ(addressPolicy::allowsPage(row.url), row.page);
        EXPECT_EQ(addressPolicy::allowsPageBase(row.url), row.base);
        EXPECT_EQ(addressPolicy::allowsDesktop(row.url), row.desktop);
        // A message is asked for on every row, allowed or not, and it must never come back empty.
        EXPECT_FALSE(addressPolicy::refusalMessage(row.url).empty());
    }
    EXPECT_EQ(addressPolicy::refusalMessage("file:///etc/passwd"), "This app does not open \"file:\" addresses.");
    EXPECT_EQ(addressPolicy::refusalMessage("http://"), "This link's address cannot be opened.");
}

// Only a leading browser:// scheme is a link for the desktop's browser, and only when what it
// stands for is a web address.
TEST(AddressPolicy, BrowserLinks)
{
    struct Case {
        const char* url;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"browser://outside.example/a", "http://outside.example/a"},
        {"BROWSER://outside.example/a?next=browser://b", "http://outside.example/a?next=browser://b"},
        {"file:///etc/passwd#browser://x", std::nullopt},
        {"http://x.example/?go=browser://y", std::nullopt},
        {"browser://", std::nullopt},
        {"browser://:80/", std::nullopt},
        {" browser://outside.example/", std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(addressPolicy::browserLinkAddress(c.url), c.address) << c.url;
}

// The store's host is compared with the host the address parses to, never found as text.
TEST(AddressPolicy, Hosts)
{
    struct Case {
        const char* url;
        bool onStore;
    };
    const Case cases[] = {
        {"http://itunes.apple.com/app/id42", true},
        {"https://ITUNES.apple.com:443/app", true},
        {"sftp://127.0.0.1/itunes.apple.com", false},
        {"http://127.0.0.1/?to=itunes.apple.com", false},
        {"http://itunes.apple.com@127.0.0.1/", false},
        {"http://itunes.apple.com.evil.example/", false},
        {"itunes.apple.com", false},
    };
    // Upper case and an explicit port still match. The host does not match when it appears in a
    // path, in a query, as user info before an @, as the front of a longer host, or with no scheme
    // at all.
    for (auto& c : cases)
        EXPECT_EQ(addressPolicy::isOnHost(c.url, "itunes.apple.com"), c.onStore) << c.url;
    // An empty host to match against never counts as a match.
    EXPECT_FALSE(addressPolicy::isOnHost("http://itunes.apple.com/", ""));
}

} // namespace
} // namespace kw
