#pragma once

#include "platform/ui/core/Geometry.h"
#include "platform/ui/core/Orientation.h"
#include "platform/ui/core/TouchInput.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/drawing/ImageCanvas.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace kw {

// The phone's screen without a display: a window of 320 x 480 points made key, drawn to an image
// on request, and driven by scripted input the way a user would drive it: taps, drags along a
// path over time, two-finger pinches, turning the device, typing. Between the steps of a gesture
// the run loop's clock moves on (the manual clock of tests, or real time), so timers,
// animations and deceleration run as they would.
//
// It is what tests drive screens with and what `kitewing snapshot` draws with. Make one per test;
// it resets the application's state on the way in and out.
class HeadlessScreen {
public:
    explicit HeadlessScreen(Size size = {320, 480});
    ~HeadlessScreen();
    HeadlessScreen(const HeadlessScreen&) = delete;
    HeadlessScreen& operator=(const HeadlessScreen&) = delete;

    const std::shared_ptr<Window>& window() const { return m_window; }
    // Puts another window (a subclass watching events) in place of the screen's own.
    void setWindow(std::shared_ptr<Window> window);
    TouchInput& input() { return *m_input; }

    // The whole screen as it looks now, at 1 or 2 pixels per point.
    std::unique_ptr<ImageCanvas> render(double scale = 1);
    bool writePNG(const std::filesystem::path& path, double scale = 1);

    // The incremental path a display takes: lays out, moves animations on, and redraws only what
    // changed onto `canvas` (the size of the window at its scale). False when nothing had to be drawn.
    bool displayIfNeeded(ImageCanvas& canvas);

    // Input. Positions are window points; durations seconds on the run loop's clock.
    void tap(Point location, int taps = 1);
    void touchDown(Point location, int finger = 0);
    void touchMove(Point location, int finger = 0);
    void touchUp(Point location, int finger = 0);
    // Presses at the path's first point, moves along it at an even speed in 60 steps a second,
    // lifts at the last point (after holding still for `hold` seconds).
    void drag(const std::vector<Point>& path, double duration, double hold = 0);
    // Two fingers either side of centre, horizontally, from one distance apart to another.
    void pinch(Point centre, double fromDistance, double toDistance, double duration);
    void rotate(InterfaceOrientation orientation);
    void type(std::string_view text);
    void deleteBackward();
    void pressReturn();
    // A key as a person presses it ("Tab", "shift+Tab", "ctrl+a": see KeyEvent::parse): the
    // window's own shortcuts first (Ctrl+Left and Ctrl+Right turn the device, as the desktop
    // window does), then the window's keys. True when something used it.
    bool pressKey(const KeyEvent& key);
    bool pressKey(std::string_view key);

    // Lets the run loop's clock move on by `seconds`, running what falls due.
    void wait(double seconds);
    // Runs what is due now (posted work, layout) without moving the clock.
    void settle();

private:
    std::shared_ptr<Window> m_window;
    std::unique_ptr<TouchInput> m_input;
};

} // namespace kw
