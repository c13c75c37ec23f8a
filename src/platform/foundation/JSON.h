#pragma once

#include "platform/foundation/Result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

// How deeply JSON read from outside (a service's answer, a page's hand-over) may nest arrays and
// objects. What the app reads is a few levels deep. The library reads without recursing, but
// formatting, copying and comparing a value recurse once a level: a 400 KB answer of 200,000
// nested arrays would run the stack out the first time anything quoted it.
inline constexpr int maximumJSONDepth = 64;

// Reads JSON text from outside: the value, or why there is none ("the answer is not JSON", "the
// answer nests deeper than 64 levels"). Every value it gives nests at most `maximumDepth` deep, so
// whatever is done with it later stays within a bounded depth.
[[nodiscard]] Result<nlohmann::json> parseJSON(std::string_view text, int maximumDepth = maximumJSONDepth);

// A value as a message may quote it: compact JSON, ASCII only, at most `maximumLength` characters
// ("..." ends a shortened one). For values read through parseJSON.
std::string briefJSON(const nlohmann::json& value, std::size_t maximumLength = 100);

// The value with every member whose name speaks of a credential (isCredentialName in Log.h)
// holding "[redacted]" instead, at any depth: for log lines that quote a hand-over. For values
// read through parseJSON.
nlohmann::json redactingCredentialMembers(nlohmann::json value);

} // namespace kw
