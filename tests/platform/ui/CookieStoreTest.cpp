/*
 * Tests the cookie store of the headless web view provider. A table of cookie and address pairs
 * checks the static matcher. A live store is then filled, queried and pruned. Lookups and
 * deletions answer through callbacks only once the main loop runs, so each call is followed by
 * runUntilIdle before its result is checked.
 */
#include "platform/headless/HeadlessWebView.h"

#include "support/MainLoop.h"

#include <gtest/gtest.h>

using namespace kw;

// The headless store matches cookies to addresses as a browser does: host under the domain,
// path under the path at a "/".
TEST(CookieStore, MatchesByDomainSuffixAndPathPrefix)
{
    // Each row pairs a cookie (name, value, domain, path) with an address and whether the matcher
    // should accept it.
    struct Case {
        WebCookie cookie;
        const char* url;
        bool matches;
    } cases[] = {
        { { "s", "1", "api.example.com", "/oauth" }, "https://api.example.com/oauth/authorize?x=1", true },
        { { "s", "1", "api.example.com", "/oauth" }, "https://api.example.com/oauth", true },
        { { "s", "1", "API.Example.com", "/oauth" }, "https://api.EXAMPLE.com/oauth/x", true },
        { { "s", "1", "api.example.com", "/oauth" }, "https://api.example.com/oauthx", false },
        { { "s", "1", "api.example.com", "/oauth" }, "https://api.example.com/", false },
        { { "s", "1", "api.example.com", "/oauth/" }, "https://api.example.com/oauth/a", true },
        { { "s", "1", ".example.com", "/" }, "https://api.example.com/x", true },
        { { "s", "1", "example.com", "/" }, "https://api.example.com/x", true },
        { { "s", "1", "example.com", "/" }, "https://badexample.com/x", false },
        { { "s", "1", "api.example.com", "/" }, "https://example.com/", false },
        { { "s", "1", "", "/" }, "https://example.com/", false },
        { { "s", "1", "example.com", "/" }, "not an address", false },
    };
    // The failure message prints domain, path and address so a failing row can be identified.
    for (auto& c : cases)
        EXPECT_EQ(HeadlessWebViewProvider::cookieMatchesURL(c.cookie, c.url), c.matches) << c.cookie.domain << c.cookie.path << " " << c.url;
}

TEST(CookieStore, DeletingTheCookiesOfAnAddressLeavesTheOthers)
{
    // The store's callbacks are run by this loop, so without runUntilIdle they never fire.
    test::MainLoop main;
    HeadlessWebViewProvider store;
    store.setCookie({ "session", "a", "api.example.com", "/oauth" });
    store.setCookie({ "session", "b", "api.example.com", "/oauth" }); // replaces the first
    store.setCookie({ "lang", "en", ".example.com", "" });
    store.setCookie({ "theme", "dark", "api.example.com", "/settings" });
    // Three, not four: the second "session", with the same domain and path, took the first one's
    // place.
    ASSERT_EQ(store.cookies().size(), 3u);

    std::optional<std::vector<WebCookie>> found;
    store.cookiesForURL("https://api.example.com/oauth/access_token", [&](std::vector<WebCookie> cookies) { found = std::move(cookies); });
    EXPECT_FALSE(found) << "answers later, as the engine does";
    main.loop().runUntilIdle();
    ASSERT_TRUE(found);
    // Two match: "session" under /oauth and "lang" for .example.com with its empty path; "theme"
    // under /settings does not.
    ASSERT_EQ(found->size(), 2u);

    bool done = false;
    store.deleteCookiesForURL("https://api.example.com/oauth", [&] { done = true; });
    main.loop().runUntilIdle();
    EXPECT_TRUE(done);
    // The delete removes every cookie matching the address, so "lang" goes along with "session".
    ASSERT_EQ(store.cookies().size(), 1u);
    EXPECT_EQ(store.cookies()[0].name, "theme");

    done = false;
    // A second delete matches nothing, yet its callback must still run.
    store.deleteCookiesForURL("https://api.example.com/oauth", [&] { done = true; });
    main.loop().runUntilIdle();
    EXPECT_TRUE(done) << "nothing to delete is done too";
}
