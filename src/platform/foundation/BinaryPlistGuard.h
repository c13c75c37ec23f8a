#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <string_view>

namespace kw {

// Looks over a binary property list before it is parsed. A binary list is a graph: one object
// may be referenced from many places, and a parser expands every reference into its own copy. A
// few hundred bytes of nested shared arrays would expand into billions of nodes, and a reference
// cycle or a very deep chain would exhaust the stack. This walks the object table once and refuses
// lists whose expansion exceeds `maximumNodes`, that nest deeper than `maximumDepth`, or whose
// tables point outside the bytes.
Status checkBinaryPropertyList(std::string_view bytes, std::uint64_t maximumNodes, int maximumDepth);

} // namespace kw
