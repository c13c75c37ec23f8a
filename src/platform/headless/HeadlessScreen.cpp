/*
 * Drives a window under the headless platform the way a user would. Every input call hands the
 * event to the window or to TouchInput and then settles, so work posted by handlers runs before
 * the next step. Gestures put wait() between their moves, which advances the manual clock or lets
 * real time pass, so timers and animations move on mid-gesture. Rendering settles, lays out and
 * draws the whole window, while displayIfNeeded() redraws only the dirty area. The headless
 * platform must be installed as the current platform, or the process aborts.
 */
#include "platform/headless/HeadlessScreen.h"

#include "platform/Platform.h"
#include "platform/foundation/FileSystem.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace kw {

namespace {

// Goes through the installed platform because advance() and runUntilIdle() exist only on the
// headless loop; with any other platform installed, this prints an error and aborts.
HeadlessRunLoop& headlessLoop()
{
    auto* platform = dynamic_cast<HeadlessPlatform*>(Platform::current().get());
    if (!platform) {
        std::fprintf(stderr, "kitewing: a headless screen needs the headless platform installed\n");
        std::abort();
    }
    return platform->headlessRunLoop();
}

// The seconds between the moves of drag() and pinch(), which gives 60 moves per second.
constexpr double stepInterval = 1.0 / 60;

} // namespace

HeadlessScreen::HeadlessScreen(Size size)
{
    // The application is reset before the window is installed, and the status bar clock is fixed.
    Application::shared().reset();
    // A fixed time, so pictures of the screen compare.
    Application::shared().setStatusBarClock([] { return std::string("9:41 AM"); });
    setWindow(std::make_shared<Window>(Rect{{0, 0}, size}));
}

// Animations are finished first, then the root controller is detached, then the application is
// reset, so that the next screen starts from the same state the constructor sets up.
HeadlessScreen::~HeadlessScreen()
{
    Animation::finishAll();
    if (m_window)
        m_window->setRootViewController(nullptr);
    Application::shared().reset();
}

void HeadlessScreen::setWindow(std::shared_ptr<Window> window)
{
    m_window = std::move(window);
    m_window->makeKeyAndVisible();
    // Input is rebuilt for the new window, so touches always go to the window set last.
    m_input = std::make_unique<TouchInput>(m_window);
}

std::unique_ptr<ImageCanvas> HeadlessScreen::render(double scale)
{
    // Work that is due runs before drawing, so its effects appear in the picture.
    settle();
    m_window->prepareForDisplay();
    auto canvas = std::make_unique<ImageCanvas>(m_window->bounds().size, scale);
    m_window->display(canvas->context(), m_window->bounds());
    return canvas;
}

bool HeadlessScreen::writePNG(const std::filesystem::path& path, double scale)
{
    auto png = render(scale)->pngData();
    // False when encoding gives no data or when the atomic write fails.
    return png && writeFileAtomically(path, *png).ok();
}

bool HeadlessScreen::displayIfNeeded(ImageCanvas& canvas)
{
    m_window->prepareForDisplay();
    Rect dirty = m_window->dirtyArea();
    if (dirty.isEmpty())
        return false;
    // Whole pixels, cleared first unless the window paints them all: what is drawn over must not
    // show through.
    Rect area = dirty.integral(canvas.scale());
    // When the window paints every pixel of the area opaquely, clearing it first is skipped.
    if (!m_window->coversOpaquely(area))
        canvas.context().clearRect(area);
    m_window->display(canvas.context(), area);
    return true;
}

void HeadlessScreen::settle()
{
    auto& loop = headlessLoop();
    // The manual clock drains every posted task and due timer without moving.
    if (loop.clockMode() == HeadlessRunLoop::ClockMode::Manual)
        loop.runUntilIdle();
    else
        loop.runUntil([] { return true; }, std::chrono::milliseconds(0));
    // Animations step after the loop's work, so they see what that work changed.
    Animation::update();
}

void HeadlessScreen::wait(double seconds)
{
    auto& loop = headlessLoop();
    // Rounded to whole milliseconds: 0.05 becomes 50 ms, and one step of 1/60 becomes 17 ms.
    auto duration = std::chrono::milliseconds(std::llround(seconds * 1000));
    if (loop.clockMode() == HeadlessRunLoop::ClockMode::Manual) {
        loop.advance(duration);
    } else {
        auto until = std::chrono::steady_clock::now() + duration;
        // The condition ends the wait when the deadline passes; the 50 ms added to the limit keeps
        // the limit from cutting the wait short first.
        loop.runUntil([until] { return std::chrono::steady_clock::now() >= until; }, duration + std::chrono::milliseconds(50));
    }
    Animation::update();
}

void HeadlessScreen::touchDown(Point location, int finger)
{
    m_input->fingerDown(finger, location);
    settle();
}

void HeadlessScreen::touchMove(Point location, int finger)
{
    m_input->fingerMoved(finger, location);
    settle();
}

void HeadlessScreen::touchUp(Point location, int finger)
{
    m_input->fingerUp(finger, location);
    settle();
}

void HeadlessScreen::tap(Point location, int taps)
{
    // Each press is held 0.05 s, and the next press comes 0.1 s after the lift. With taps = 2 the
    // events fall at 0, 0.05, 0.15 and 0.2 s; with taps of 0 or less, nothing happens.
    for (int i = 0; i < taps; ++i) {
        if (i > 0)
            wait(0.1);
        touchDown(location);
        wait(0.05);
        touchUp(location);
    }
}

void HeadlessScreen::drag(const std::vector<Point>& path, double duration, double hold)
{
    // An empty path produces no touch at all.
    if (path.empty())
        return;
    // Where along the path the finger is after a share t of it, by length.
    std::vector<double> lengths{0};
    // lengths[i] is the distance along the path to path[i]: for (0,0), (30,0), (30,40) it is 0,
    // 30, 70.
    for (std::size_t i = 1; i < path.size(); ++i)
        lengths.push_back(lengths.back() + path[i - 1].distanceTo(path[i]));
    double total = lengths.back();
    // Finds the first segment that reaches the target distance. With t = 0.5 on the path above,
    // the target is 35, u = 5/40, and the point is (30,5). A zero-length segment gives its end,
    // and a one-point path gives that point.
    auto at = [&](double t) {
        double target = t * total;
        for (std::size_t i = 1; i < path.size(); ++i) {
            if (target <= lengths[i] || i + 1 == path.size()) {
                double segment = lengths[i] - lengths[i - 1];
                double u = segment > 0 ? (target - lengths[i - 1]) / segment : 1;
                return path[i - 1] + (path[i] - path[i - 1]) * std::clamp(u, 0.0, 1.0);
            }
        }
        return path.back();
    };
    touchDown(path.front());
    // A duration of 0.5 gives 30 moves of 1/60 s each; a duration of 0 still gives one move, with
    // no wait before it.
    int steps = std::max(1, int(std::lround(duration / stepInterval)));
    for (int i = 1; i <= steps; ++i) {
        wait(duration / steps);
        // The last move has t = 1, so the finger reaches the end of the path before it lifts.
        touchMove(at(double(i) / steps));
    }
    if (hold > 0)
        wait(hold);
    touchUp(path.back());
}

void HeadlessScreen::pinch(Point centre, double fromDistance, double toDistance, double duration)
{
    auto fingers = [&](double distance) {
        return std::pair{Point{centre.x - distance / 2, centre.y}, Point{centre.x + distance / 2, centre.y}};
    };
    auto [a0, b0] = fingers(fromDistance);
    // Both fingers go in one event, so they begin, move and end together.
    m_input->apply({{0, a0, TouchPhase::Began}, {1, b0, TouchPhase::Began}});
    settle();
    int steps = std::max(1, int(std::lround(duration / stepInterval)));
    for (int i = 1; i <= steps; ++i) {
        wait(duration / steps);
        // The distance changes linearly and reaches toDistance at the last step.
        auto [a, b] = fingers(fromDistance + (toDistance - fromDistance) * i / steps);
        m_input->apply({{0, a, TouchPhase::Moved}, {1, b, TouchPhase::Moved}});
        settle();
    }
    auto [a1, b1] = fingers(toDistance);
    m_input->apply({{0, a1, TouchPhase::Ended}, {1, b1, TouchPhase::Ended}});
    settle();
}

void HeadlessScreen::rotate(InterfaceOrientation orientation)
{
    Application::shared().setDeviceOrientation(orientation);
    settle();
}

void HeadlessScreen::type(std::string_view text)
{
    m_window->keyboardInsertText(text);
    settle();
}

void HeadlessScreen::deleteBackward()
{
    m_window->keyboardDeleteBackward();
    settle();
}

void HeadlessScreen::pressReturn()
{
    m_window->keyboardReturn();
    settle();
}

bool HeadlessScreen::pressKey(const KeyEvent& key)
{
    bool used = true;
    if (key.is("Left", KeyModifierControl) || key.is("Right", KeyModifierControl))
        Application::shared().setDeviceOrientation(turnedLeft(Application::shared().deviceOrientation(), key.name == "Left" ? 1 : -1));
    else
        used = m_window->sendKeyEvent(key);
    // Settles even when no one used the key.
    settle();
    return used;
}

bool HeadlessScreen::pressKey(std::string_view key)
{
    auto parsed = KeyEvent::parse(key);
    // A key that does not parse returns false and settles nothing.
    return parsed && pressKey(*parsed);
}

} // namespace kw
