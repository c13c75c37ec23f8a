#pragma once

#include "platform/foundation/UTF8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

// A value from a stranger's file as a message to a person quotes it: in double quotes, with every
// character that would act on the terminal instead of showing (control characters, direction
// overrides, bytes that are not UTF-8) and every quote or backslash written as an escape, and a
// long value cut to its start and its end around an ellipsis, so a 100 KB name fits on a line and
// still says which one it was. `maximumCharacters` counts what is shown between the quotes.
std::string quotedForMessage(std::string_view text, std::size_t maximumCharacters = 60);

// Characters that act on a terminal or on the reading order instead of showing: C0 and C1
// controls, DEL, the line and paragraph separators, and the direction marks, embeddings,
// overrides and isolates.
bool isActingCharacter(char32_t character);

} // namespace kw
