#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kw {

// Numbers written in texts (configuration values, feed coordinates, stored defaults), read the
// same way whatever the C locale says: a German locale must not turn "1.5" into 1.
//
// Leading ASCII white space is skipped, then an optional + or - sign. Whatever follows the number
// is ignored ("12.5 km" is 12.5). No number there gives nothing. Hexadecimal, "inf" and "nan" are
// not numbers here: "0x1A" reads as 0 and "inf" as nothing, so a typo in a configuration file
// cannot turn into an endless or undefined value.

// A decimal number: digits with an optional decimal point (".5" and "7." count, "." does not),
// then an exponent when digits follow the e ("5e" is 5). Beyond the type's range it is infinity,
// below it 0, each with the number's sign.
std::optional<double> leadingDouble(std::string_view text);
// The same, rounded once, straight to float.
std::optional<float> leadingFloat(std::string_view text);

// Decimal digits only ("1.9" is 1, "1e3" is 1); saturates at the ends of the 64-bit range.
std::optional<std::int64_t> leadingInteger(std::string_view text);

} // namespace kw
