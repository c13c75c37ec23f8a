#include "platform/net/URL.h"

#include <curl/curl.h>

#include <memory>

namespace kw {

std::optional<std::string> hostOfURL(std::string_view url)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle)
        return std::nullopt;
    // curl_url_set wants a C string; a view may not end in one.
    std::string text(url);
    // Any scheme may carry a host (feed://, ftp://), not only the ones this libcurl can fetch; and
    // feeds do carry addresses with a raw space in the path, whose host is still plain.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return std::nullopt;
    char* host = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host)
        return std::nullopt;
    std::string result(host);
    curl_free(host);
    if (result.empty())
        return std::nullopt;
    return result;
}

} // namespace kw
