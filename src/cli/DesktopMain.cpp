// kitewing-desktop [--verbose] [--png FILE] [BUNDLE]: the app in its desktop window, until the
// window is closed (or, with --png, until it has been painted once and written to FILE). `kitewing run` starts it; it is a program of its own so that the command-line tools do
// not load GTK, WebKit and GStreamer.
#include "app/BundleInfo.h"
#include "cli/DemoScreen.h"
#include "platform/Platform.h"
#include "platform/foundation/Log.h"
#include "platform/gtk/GtkPlatform.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sysexits.h>

int main(int argc, char** argv)
{
    bool verbose = false;
    std::optional<std::string> bundle;
    std::optional<std::filesystem::path> picture;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-v") || !std::strcmp(argv[i], "--verbose")) {
            verbose = true;
        } else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) {
            picture = argv[++i];
        } else if (!bundle && argv[i][0] != '-') {
            bundle = argv[i];
        } else {
            std::fprintf(stderr, "usage: kitewing-desktop [--verbose] [--png FILE] [BUNDLE]\n");
            return EX_USAGE;
        }
    }
    if (!verbose)
        kw::setLogHook([](const std::string&) { });

    std::string title = "kitewing";
    if (bundle) {
        if (auto info = kw::BundleInfo::read(*bundle); info.ok() && info->name && !info->name->empty())
            title = *info->name;
    }
    if (!kw::openDesktopDisplay()) {
        std::fprintf(stderr, "kitewing: cannot open a window: no display (set DISPLAY or WAYLAND_DISPLAY)\n");
        return 1;
    }
    kw::Platform::install(kw::createGtkPlatform());
    // Until the app's own screens arrive, the window shows a demonstration of the toolkit.
    return kw::runDesktopWindow(title, [] { return kw::makeDemoScreen(); }, picture);
}
