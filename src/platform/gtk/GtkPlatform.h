#pragma once

#include "platform/Platform.h"
#include "platform/ui/core/Geometry.h"
#include "platform/ui/core/KeyEvent.h"
#include "platform/ui/core/Orientation.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

namespace kw {

class ViewController;
class Window;

// The desktop backend's facilities: the GLib run loop GTK works on, the system's network
// monitor, alerts drawn in the window, the desktop's URL handlers, WebKitGTK web views and
// GStreamer players.
std::shared_ptr<Platform> createGtkPlatform();

// Opens the display (X11 or Wayland); false when there is none to open.
bool openDesktopDisplay();

// What a script can do with the open window, as its user would: touches through the window's
// own touch input, typing, turning the device, time passing (the main loop runs meanwhile, so the
// window paints, pages load and timers fire), and pictures of the phone's screen as painted.
// Positions are window points.
class DesktopControl {
public:
    virtual ~DesktopControl() = default;
    virtual void tap(Point location) = 0;
    // Presses at `from`, moves to `to` at an even speed in 60 steps a second, lifts.
    virtual void drag(Point from, Point to, double seconds) = 0;
    virtual void wait(double seconds) = 0;
    virtual void rotate(InterfaceOrientation orientation) = 0;
    virtual void type(std::string_view text) = 0;
    // Presses a key with its modifiers, through the display server as a person's keyboard does
    // where it can (X11), so the window's own shortcuts and a focused page hear it too.
    virtual void key(const KeyEvent& key) = 0;
    // The phone's screen (not the window's title bar) as a PNG, taken after the next paint.
    virtual bool writeScreenPNG(const std::filesystem::path& path) = 0;
    // False once the user closed the window.
    virtual bool isOpen() const = 0;
};

// One run of the app's window.
struct DesktopRun {
    std::string title;
    // Builds the window to show, once the desktop application is running.
    std::function<std::shared_ptr<Window>()> makeWindow;
    // The window has closed (or the script or picture ended the run): the app ends.
    std::function<void()> didClose;
    // With a picture, the window is written there as a PNG once it has been painted, and then
    // closes (exit status 1 when the picture could not be written).
    std::optional<std::filesystem::path> picture;
    // Played once the window is on screen; its return value is the exit status and the window
    // closes after it.
    std::function<int(DesktopControl&)> script;
};

// Shows the window and runs until it is closed; the exit status. Needs the desktop platform
// installed and the display open.
int runDesktopWindow(const DesktopRun& run);

// The same for a window showing the screen `makeRootController` builds.
int runDesktopWindow(const std::string& title, const std::function<std::shared_ptr<ViewController>()>& makeRootController,
                     const std::optional<std::filesystem::path>& picture = std::nullopt);

} // namespace kw
