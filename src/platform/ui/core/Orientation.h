#pragma once

namespace kw {

// Which way up the device is held; the screen's content follows when the screen allows it.
enum class InterfaceOrientation {
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
};

inline bool isLandscape(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::LandscapeLeft || orientation == InterfaceOrientation::LandscapeRight;
}

// The device turned a quarter to the left (counter-clockwise) `quarters` times; negative turns
// to the right. Ctrl+Left and Ctrl+Right do this to the desktop's phone.
inline InterfaceOrientation turnedLeft(InterfaceOrientation from, int quarters)
{
    constexpr InterfaceOrientation order[] = {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeLeft,
                                              InterfaceOrientation::PortraitUpsideDown, InterfaceOrientation::LandscapeRight};
    int index = 0;
    for (int i = 0; i < 4; ++i) {
        if (order[i] == from)
            index = i;
    }
    return order[((index + quarters) % 4 + 4) % 4];
}

} // namespace kw
