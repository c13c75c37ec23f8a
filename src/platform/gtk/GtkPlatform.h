#pragma once

#include "platform/Platform.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>

namespace kw {

class ViewController;

// The desktop backend's facilities: the GLib run loop GTK works on, the system's network
// monitor, alerts drawn in the window, the desktop's URL handlers, WebKitGTK web views and
// GStreamer players.
std::shared_ptr<Platform> createGtkPlatform();

// Opens the display (X11 or Wayland); false when there is none to open.
bool openDesktopDisplay();

// Shows the screen `makeRootController` builds in the app's window, titled `title`, and runs
// until the window is closed; the exit status. With `picture`, the window is written there as a
// PNG once it has been painted, and then closes (exit status 1 when the picture could not be
// written). Needs the desktop platform installed and the display open.
int runDesktopWindow(const std::string& title, const std::function<std::shared_ptr<ViewController>()>& makeRootController,
                     const std::optional<std::filesystem::path>& picture = std::nullopt);

} // namespace kw
