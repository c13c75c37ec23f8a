#pragma once

#include <compare>

namespace kw {

// A row's place in a sectioned list: the section, then the row within it.
struct IndexPath {
    int section = 0;
    int row = 0;

    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;

    static IndexPath forRow(int row, int section) { return {section, row}; }
};

} // namespace kw
