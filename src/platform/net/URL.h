#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kw {

// The host name of an absolute URL ("http://Example.com:8080/x" -> "Example.com"), as libcurl's
// URL parser reads it. Nothing when the text has no scheme and host, or libcurl refuses it.
std::optional<std::string> hostOfURL(std::string_view url);

// The scheme an address starts with, in lower case ("HTTP://x" -> "http", "mailto:a@b" ->
// "mailto"): the letters, digits, "+", "-" and "." before the first ":", starting with a letter.
// Nothing when the text does not start with one; a leading space or control character counts as
// no scheme, since a browser would strip it and read what follows differently.
std::optional<std::string> schemeOfURL(std::string_view url);

// Whether the text is an absolute http or https address with a host.
bool isWebURL(std::string_view url);

// "scheme://host[:port]" of an http or https address, the port only when the address names one
// ("http://127.0.0.1:18931/news/" -> "http://127.0.0.1:18931"). Nothing for any other text.
std::optional<std::string> webOriginOfURL(std::string_view url);

// `reference` resolved against the absolute http or https address `base`, as a page resolves a
// link: "x.png" against "http://h:81/news/" is "http://h:81/news/x.png", "/x.png" keeps the port
// but not the path, "//other/x.png" keeps only the scheme, and an absolute reference stays as it
// is. Nothing when the base is not such an address or the result is not a URL.
std::optional<std::string> resolveWebURL(std::string_view base, std::string_view reference);

} // namespace kw
