#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <string_view>

namespace kw {

// How far a binary property list may expand when read.
struct BinaryPropertyListLimits {
    // Nodes in the expanded tree, every reference to a shared object counted again.
    std::uint64_t maximumNodes = 0;
    // Bytes of text and data in the expanded tree, counted the same way.
    std::uint64_t maximumBytes = 0;
    int maximumDepth = 0;
};

// Looks over a binary property list before it is parsed. A binary list is a graph: one object
// may be referenced from many places, and a parser expands every reference into its own copy. A
// few hundred bytes of nested shared arrays would expand into billions of nodes, one shared 60 KB
// string referenced from a few thousand places into gigabytes, and a reference cycle or a very deep
// chain would exhaust the stack. This walks the object table once, working out each object's
// expanded size only once, and refuses lists that exceed `limits` or whose tables point outside
// the bytes.
Status checkBinaryPropertyList(std::string_view bytes, const BinaryPropertyListLimits& limits);

} // namespace kw
