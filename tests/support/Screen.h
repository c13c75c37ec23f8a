#pragma once

#include "MainLoop.h"

#include "platform/headless/HeadlessScreen.h"
#include "platform/ui/drawing/ImageCanvas.h"

#include <cstdint>
#include <memory>

namespace kw::test {

// A headless phone screen on a manual clock, for tests that drive views the way a user would.
class Screen {
public:
    Screen() = default;

    HeadlessScreen& operator*() { return m_screen; }
    HeadlessScreen* operator->() { return &m_screen; }
    HeadlessRunLoop& loop() { return m_loop.loop(); }
    HeadlessAlertPresenter& alerts() { return m_loop.alerts(); }
    MainLoop& mainLoop() { return m_loop; }

    // The colour of one point of the screen as it is drawn now, as 0xRRGGBBAA.
    std::uint32_t pixel(double x, double y)
    {
        auto canvas = m_screen.render(1);
        return canvas->pixelAt(int(x), int(y));
    }

private:
    MainLoop m_loop; // first in, last out: the screen needs the platform
    HeadlessScreen m_screen;
};

} // namespace kw::test
