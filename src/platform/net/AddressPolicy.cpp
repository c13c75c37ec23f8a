#include "platform/net/AddressPolicy.h"

#include "platform/net/URL.h"

#include <algorithm>

namespace kw::addressPolicy {

namespace {

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c | 0x20) : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

std::string_view addressAsRead(std::string_view url)
{
    auto isStripped = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!url.empty() && isStripped(url.front()))
        url.remove_prefix(1);
    while (!url.empty() && isStripped(url.back()))
        url.remove_suffix(1);
    return url;
}

bool allowsPage(std::string_view url)
{
    url = addressAsRead(url);
    if (isWebURL(url))
        return true;
    // Exactly these: "about:blank#x" or "about:blank?x" are still the blank page, anything else
    // under about: is the engine's own.
    std::string_view page = url.substr(0, url.find_first_of("?#"));
    return equalsIgnoringASCIICase(page, "about:blank") || equalsIgnoringASCIICase(page, "about:srcdoc");
}

bool allowsPageBase(std::string_view url)
{
    return isWebURL(addressAsRead(url));
}

bool allowsDesktop(std::string_view url)
{
    url = addressAsRead(url);
    if (isWebURL(url))
        return true;
    auto scheme = schemeOfURL(url);
    // A mail address goes to the mail program, which asks before it sends anything.
    return scheme == "mailto" && url.size() > std::string_view("mailto:").size();
}

std::optional<std::string> browserLinkAddress(std::string_view url)
{
    constexpr std::string_view prefix = "browser://";
    if (url.size() < prefix.size() || !equalsIgnoringASCIICase(url.substr(0, prefix.size()), prefix))
        return std::nullopt;
    std::string address = "http://" + std::string(url.substr(prefix.size()));
    if (!isWebURL(address))
        return std::nullopt;
    return address;
}

bool isOnHost(std::string_view url, std::string_view host)
{
    auto parsed = hostOfURL(url);
    return parsed && !host.empty() && equalsIgnoringASCIICase(*parsed, host);
}

std::string refusalMessage(std::string_view url)
{
    auto scheme = schemeOfURL(addressAsRead(url));
    // A web or mail address that is refused is a broken one, not one of a kind the app refuses.
    if (scheme && *scheme != "http" && *scheme != "https" && *scheme != "mailto")
        return "This app does not open \"" + *scheme + ":\" addresses.";
    return "This link's address cannot be opened.";
}

} // namespace kw::addressPolicy
