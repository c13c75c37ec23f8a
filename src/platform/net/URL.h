#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kw {

// The host name of an absolute URL ("http://Example.com:8080/x" -> "Example.com"), as libcurl's
// URL parser reads it. Nothing when the text has no scheme and host, or libcurl refuses it.
std::optional<std::string> hostOfURL(std::string_view url);

} // namespace kw
