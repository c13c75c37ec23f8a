/*
 * Opens addresses through GIO's default handler for their scheme. A desktop-file handler is
 * spawned directly with its output sent to /dev/null; programStarted records its pid and a child
 * watch is added. When the program ends, programEnded calls failedAfterStarting if it failed
 * within failureWindowSeconds. Other handlers are launched by GIO with no watch. The watch sits on
 * the default GLib main context, so it fires only while that context is iterated.
 */
#include "platform/device/SystemURLOpener.h"

#include "platform/foundation/Log.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kw {

namespace {

// What waits for a started program to end: its failure within the window is the opening's.
struct StartedProgram {
    std::function<void()> failedAfterStarting;
    std::chrono::steady_clock::time_point started;
};

void programEnded(GPid pid, gint status, gpointer data)
{
    // Takes back ownership of the object allocated in openURL, which is freed once the watch has
    // fired.
    std::unique_ptr<StartedProgram> program(static_cast<StartedProgram*>(data));
    g_spawn_close_pid(pid);
    bool failed = !g_spawn_check_wait_status(status, nullptr);
    auto after = std::chrono::steady_clock::now() - program->started;
    // A program that exits with an error after 3 seconds is reported, while one that fails after
    // 12 seconds is not.
    if (failed && after < std::chrono::seconds(SystemURLOpener::failureWindowSeconds) && program->failedAfterStarting)
        program->failedAfterStarting();
}

void programStarted(GDesktopAppInfo*, GPid pid, gpointer data)
{
    // data points at the optional on openURL's stack, which is filled in during the launch call
    // itself.
    auto* started = static_cast<std::optional<GPid>*>(data);
    *started = pid;
}

} // namespace

bool SystemURLOpener::canOpenURL(const std::string& url) const
{
    char* scheme = g_uri_parse_scheme(url.c_str());
    if (!scheme)
        return false;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme);
    g_free(scheme);
    if (!handler)
        return false;
    g_object_unref(handler);
    return true;
}

bool SystemURLOpener::openURL(const std::string& url, std::function<void()> failedAfterStarting)
{
    char* scheme = g_uri_parse_scheme(url.c_str());
    GAppInfo* handler = scheme ? g_app_info_get_default_for_uri_scheme(scheme) : nullptr;
    g_free(scheme);
    if (!handler)
        return false;
    GError* error = nullptr;
    bool launched = false;
    if (G_IS_DESKTOP_APP_INFO(handler)) {
        // A program of the desktop's own: started by hand, so its output can go nowhere and its
        // end be watched.
        int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        std::optional<GPid> pid;
        GList uris { const_cast<char*>(url.c_str()), nullptr, nullptr };
        // DO_NOT_REAP_CHILD keeps the pid valid for g_child_watch_add, which does the reaping.
        launched = g_desktop_app_info_launch_uris_as_manager_with_fds(
            G_DESKTOP_APP_INFO(handler), &uris, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
            programStarted, &pid, -1, nowhere, nowhere, &error);
        if (nowhere >= 0)
            close(nowhere);
        if (launched && pid) {
            g_child_watch_add(*pid, programEnded, new StartedProgram { std::move(failedAfterStarting), std::chrono::steady_clock::now() });
        } else if (pid) {
            g_spawn_close_pid(*pid);
        }
    } else {
        GList uris { const_cast<char*>(url.c_str()), nullptr, nullptr };
        launched = g_app_info_launch_uris(handler, &uris, nullptr, &error);
    }
    g_object_unref(handler);
    if (!launched) {
        KW_LOG_AT(nullptr, "Could not open %@: %@", url, std::string(error ? error->message : "no handler"));
        g_clear_error(&error);
        return false;
    }
    return true;
}

} // namespace kw
