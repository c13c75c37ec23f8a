#pragma once

namespace kw {

// How a navigation bar or a toolbar is painted: in its tint, or near black.
enum class BarStyle {
    Default,
    Black,
};

} // namespace kw
