#pragma once

#include "platform/gtk/GRef.h"
#include "platform/gtk/SignalConnection.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _GtkWidget;
struct _GtkApplication;
struct _GSimpleActionGroup;

namespace kw {

class ScreenWidget;
class Window;

// The app's desktop window: the phone's screen at its size times the zoom, never resizable
// beyond it, with a menu and shortcuts to turn the device (Ctrl+Left, Ctrl+Right), zoom
// (Ctrl+plus, Ctrl+minus, Ctrl+0) and close (Ctrl+W, Ctrl+Q). The shortcuts are the window's
// before any widget's, so they work with the focus in a page too. Inside a GtkApplication it is
// an application window, whose closing ends the application.
class DesktopWindow {
public:
    DesktopWindow(std::shared_ptr<Window> window, const std::string& title, _GtkApplication* application = nullptr);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    _GtkWidget* gtkWindow() const { return m_gtkWindow.get(); }
    ScreenWidget& screen() const { return *m_screen; }

    void present();
    // Turns the device a quarter to the left or right (only landscape and portrait).
    void rotateLeft();
    void rotateRight();
    void zoomIn();
    void zoomOut();
    void actualSize();
    void close();

    // What a picture shows: the whole window with its title bar, or only the phone's screen.
    enum class CaptureArea { Window, Screen };
    // Writes a PNG of the window as it is painted: taken after a frame is painted, and on the
    // next frame again while the window has nothing painted yet. `done` hears whether the file
    // was written; it is not called when the window goes first.
    void capturePNG(std::filesystem::path path, std::function<void(bool)> done, CaptureArea area = CaptureArea::Window);

private:
    struct Capture;
    void finishCapture(bool written);

    std::shared_ptr<ScreenWidget> m_screen;
    GRef<_GtkWidget> m_gtkWindow;
    GRef<_GSimpleActionGroup> m_actions;
    // The menu actions' handlers, which point here.
    std::vector<SignalConnection> m_actionSignals;
    std::unique_ptr<Capture> m_capture;
};

} // namespace kw
