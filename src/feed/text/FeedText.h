#pragma once

#include "platform/foundation/UTF8.h"

#include <string>
#include <string_view>

namespace kw {

// The text without white space and line breaks at either end, Unicode ones (no-break space, line
// and paragraph separators) included, the way feed texts are trimmed everywhere in the app.
std::string trimWhitespaceAndNewlines(std::string_view text);

// %XX escapes replaced by the bytes they stand for; a percent sign without two hex digits after it
// stays as it is. The result is bytes, which the caller reads in the encoding it expects.
std::string removingPercentEscapes(std::string_view text);

} // namespace kw
