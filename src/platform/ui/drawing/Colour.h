#pragma once

#include <cstdint>

namespace kw {

// An RGBA colour, each component 0 to 1 (alpha not premultiplied).
struct Colour {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    friend bool operator==(const Colour&, const Colour&) = default;

    static constexpr Colour rgb255(int red, int green, int blue, double alpha = 1) { return {red / 255.0, green / 255.0, blue / 255.0, alpha}; }
    static constexpr Colour white(double w, double alpha = 1) { return {w, w, w, alpha}; }

    static constexpr Colour black() { return {0, 0, 0, 1}; }
    static constexpr Colour darkGray() { return white(1.0 / 3); }
    static constexpr Colour gray() { return white(0.5); }
    static constexpr Colour lightGray() { return white(2.0 / 3); }
    static constexpr Colour white() { return {1, 1, 1, 1}; }
    static constexpr Colour clear() { return {0, 0, 0, 0}; }
    static constexpr Colour red() { return {1, 0, 0, 1}; }
    static constexpr Colour green() { return {0, 1, 0, 1}; }
    static constexpr Colour blue() { return {0, 0, 1, 1}; }
    static constexpr Colour purple() { return {0.5, 0, 0.5, 1}; }
    // Body text on light backgrounds.
    static constexpr Colour darkText() { return black(); }
    // The colour a selected row or a pressed control shows.
    static constexpr Colour selection() { return rgb255(25, 110, 220); }
    // kitewing's bar and control tint when a screen sets none.
    static constexpr Colour defaultTint() { return rgb255(74, 104, 140); }

    Colour withAlpha(double alpha) const { return {r, g, b, alpha}; }
    bool isClear() const { return a <= 0; }
    // Mixes towards `other` by t (0 gives this colour, 1 gives other).
    Colour mixed(const Colour& other, double t) const
    {
        return {r + (other.r - r) * t, g + (other.g - g) * t, b + (other.b - b) * t, a + (other.a - a) * t};
    }
    Colour lighter(double amount) const { return mixed(white(), amount).withAlpha(a); }
    Colour darker(double amount) const { return mixed(black(), amount).withAlpha(a); }
};

} // namespace kw
