#include "platform/net/URL.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace kw {

namespace {

using URLHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Any scheme may carry a host (feed://, ftp://), not only the ones this libcurl can fetch; and
// feeds do carry addresses with a raw space in the path, whose host is still plain.
constexpr unsigned int parseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;

// A handle holding the absolute address, or none when libcurl refuses it.
URLHandle parsed(std::string_view url)
{
    URLHandle handle(curl_url(), curl_url_cleanup);
    // curl_url_set wants a C string; a view may not end in one, and an embedded NUL would cut it.
    std::string text(url);
    if (!handle || text.find('\0') != std::string::npos
        || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), parseFlags) != CURLUE_OK)
        return URLHandle(nullptr, curl_url_cleanup);
    return handle;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<std::string> part(CURLU* handle, CURLUPart which)
{
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || !value)
        return std::nullopt;
    std::string result(value);
    curl_free(value);
    return result;
}

} // namespace

std::optional<std::string> hostOfURL(std::string_view url)
{
    auto handle = parsed(url);
    if (!handle)
        return std::nullopt;
    auto host = part(handle.get(), CURLUPART_HOST);
    if (!host || host->empty())
        return std::nullopt;
    return host;
}

std::optional<std::string> schemeOfURL(std::string_view url)
{
    auto isSchemeCharacter = [](char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; };
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isLetter(url[0]))
        return std::nullopt;
    std::string scheme(url.substr(0, colon));
    if (!std::all_of(scheme.begin(), scheme.end(), isSchemeCharacter))
        return std::nullopt;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](char c) { return isLetter(c) ? char(c | 0x20) : c; });
    return scheme;
}

bool isWebURL(std::string_view url)
{
    auto scheme = schemeOfURL(url);
    return scheme && (*scheme == "http" || *scheme == "https") && hostOfURL(url);
}

std::optional<std::string> webOriginOfURL(std::string_view url)
{
    if (!isWebURL(url))
        return std::nullopt;
    auto handle = parsed(url);
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    auto host = part(handle.get(), CURLUPART_HOST);
    if (!scheme || !host)
        return std::nullopt;
    std::string origin = *scheme + "://" + *host;
    // CURLUPART_PORT gives only a port the address names; the scheme's own is left out.
    if (auto port = part(handle.get(), CURLUPART_PORT))
        origin += ":" + *port;
    return origin;
}

std::optional<std::string> resolveWebURL(std::string_view base, std::string_view reference)
{
    if (!isWebURL(base))
        return std::nullopt;
    auto handle = parsed(base);
    std::string text(reference);
    if (!handle || text.find('\0') != std::string::npos)
        return std::nullopt;
    // Set on a handle that holds an absolute address, a relative one is resolved against it.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), parseFlags) != CURLUE_OK)
        return std::nullopt;
    auto resolved = part(handle.get(), CURLUPART_URL);
    // libcurl takes some texts that are no scheme to a browser ("...x:") for one: what is
    // relative here must stay on the web.
    if (resolved && !schemeOfURL(reference) && !isWebURL(*resolved))
        return std::nullopt;
    return resolved;
}

} // namespace kw
