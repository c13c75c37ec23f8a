#pragma once

#include <string>
#include <string_view>

namespace kw {

// The text a reader of plain-text mail should see for an HTML message: a line break for every
// <br> and around blocks (paragraphs, list items, headings, table rows), each link as its text
// followed by its address in angle brackets when the two differ, entities decoded, runs of blanks
// folded into one as a browser shows them, and everything else (tags, scripts, styles, comments)
// dropped. Markup as broken as it comes is read the way a browser would read it.
std::string mailTextOfHTML(std::string_view html);

} // namespace kw
