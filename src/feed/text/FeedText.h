#pragma once

#include "platform/foundation/UTF8.h"

#include <string>
#include <string_view>

namespace kw {

// The text without white space and line breaks at either end, Unicode ones (no-break space, line
// and paragraph separators) included, the way feed texts are trimmed everywhere in the app.
// Configuration and protocol texts are ASCII and use trimASCIIWhitespace instead.
std::string trimWhitespaceAndNewlines(std::string_view text);

} // namespace kw
