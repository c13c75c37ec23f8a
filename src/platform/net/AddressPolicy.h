#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kw {

// The one place that decides where an address written by a stranger (a feed, a page, a service's
// answer) may lead. Every door asks it: the web views before each navigation and for the base of
// a page the app builds, the in-app browser before it opens, and the app before it hands an
// address to the desktop. Addresses are read as a browser reads them: spaces and control
// characters at either end are stripped first; one inside the scheme leaves no scheme at all,
// which is refused.
namespace addressPolicy {

// The address as a browser reads it: without the spaces and control characters at its ends.
// What the policy allows is this text.
std::string_view addressAsRead(std::string_view url);

// What a web view may show as a page (stories, the in-app browser, the web slider, the services'
// sign-in and dialog pages): http and https pages, and about:blank / about:srcdoc, which the
// screens load to clear a view and pages use for their frames. The app's own link schemes
// ("play://", "browser://", the sign-in callbacks) are taken by the screens before a load is
// asked for; as loads they are refused like file:, data: and javascript:.
bool allowsPage(std::string_view url);

// The base address of a page the app builds from a feed: an http or https address, so the page's
// origin is its web site and never the local files.
bool allowsPageBase(std::string_view url);

// What the app hands to the desktop's handlers, outside the app: web pages and mail.
bool allowsDesktop(std::string_view url);

// The web address a "browser://" link stands for: http:// in place of a leading browser://
// scheme (any case). Nothing when the address does not start with that scheme or what it gives
// is not a web address the desktop may open.
std::optional<std::string> browserLinkAddress(std::string_view url);

// Whether the address's host, parsed as a URL, is `host` (ASCII case-insensitively); text that
// merely holds the host name somewhere else (a path, a query, user info) is not on it.
bool isOnHost(std::string_view url, std::string_view host);

// A short sentence saying why an address was refused, for the alert a refused tap shows.
std::string refusalMessage(std::string_view url);

} // namespace addressPolicy

} // namespace kw
