#include "platform/gtk/DesktopNoise.h"

#include "platform/foundation/Log.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>

namespace kw {

namespace {

// The messages, as GLib's writers get them, that only say a bus the app does not need is missing.
bool isMissingBusNotice(std::string_view message)
{
    return message.starts_with("Unable to acquire session bus") || message.starts_with("Can't connect to a11y bus");
}

GLogWriterOutput writeLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    if (!isLoggingEnabled() && (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO))) {
        for (gsize i = 0; i < count; ++i) {
            if (std::strcmp(fields[i].key, "MESSAGE") != 0 || !fields[i].value)
                continue;
            std::string_view message = fields[i].length < 0 ? std::string_view(static_cast<const char*>(fields[i].value))
                                                            : std::string_view(static_cast<const char*>(fields[i].value), static_cast<size_t>(fields[i].length));
            if (isMissingBusNotice(message))
                return G_LOG_WRITER_HANDLED;
        }
    }
    return g_log_writer_default(level, fields, count, data);
}

// The audio outputs GStreamer's automatic sink would try one after another.
constexpr const char* audioSinks[] = { "pulsesink", "pipewiresink", "alsasink", "jackaudiosink", "oss4sink", "osssink", "openalsink" };

} // namespace

void quietDesktopLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_log_set_writer_func(writeLog, nullptr, nullptr);
        // A web page's process looks for the accessibility bus itself and prints its failure,
        // past this process's log writer. An empty address (unless one is set already) tells it
        // there is none to look for.
        if (!canFindAccessibilityBus(busPlacesOfThisSession())) {
            setenv("WEBKIT_A11Y_BUS_ADDRESS", "", 0);
            KW_LOG_AT(nullptr, "no accessibility bus: web pages run without one");
        }
    });
}

BusPlaces busPlacesOfThisSession()
{
    BusPlaces places;
    auto named = [](const char* variable) -> std::optional<std::string> {
        const char* value = std::getenv(variable);
        return value && *value ? std::optional<std::string>(value) : std::nullopt;
    };
    places.accessibilityBus = named("AT_SPI_BUS_ADDRESS");
    places.sessionBus = named("DBUS_SESSION_BUS_ADDRESS");
    if (auto runtime = named("XDG_RUNTIME_DIR"))
        places.runtimeFolder = *runtime;
    return places;
}

bool canFindAccessibilityBus(const BusPlaces& places)
{
    if (places.accessibilityBus || places.sessionBus)
        return true;
    std::error_code error;
    return places.runtimeFolder && std::filesystem::exists(*places.runtimeFolder / "bus", error);
}

SoundPlaces soundPlacesOfThisSession()
{
    SoundPlaces places;
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server)
        places.pulseServer = server;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        places.runtimeFolder = runtime;
    return places;
}

bool hasSoundDevice(const SoundPlaces& places)
{
    if (places.pulseServer)
        return true;
    std::error_code ignored;
    if (places.runtimeFolder) {
        for (const char* socket : { "pulse/native", "pipewire-0" }) {
            if (std::filesystem::exists(*places.runtimeFolder / socket, ignored))
                return true;
        }
    }
    // "--- no soundcards ---" when there are none; otherwise one " N [id ]: ..." line per card.
    std::ifstream cards(places.alsaCards);
    std::string line;
    while (std::getline(cards, line)) {
        auto first = line.find_first_not_of(' ');
        if (first != std::string::npos && line[first] >= '0' && line[first] <= '9')
            return true;
    }
    return false;
}

void prepareSoundOutput()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (hasSoundDevice(soundPlacesOfThisSession()))
            return;
        // With every audio output ranked out, the automatic sink takes no device and plays the
        // sound into nothing, in time with the picture.
        std::string ranks;
        if (const char* given = std::getenv("GST_PLUGIN_FEATURE_RANK"); given && *given)
            ranks = std::string(given) + ",";
        for (const char* sink : audioSinks)
            ranks += std::string(sink) + ":NONE,";
        ranks.pop_back();
        setenv("GST_PLUGIN_FEATURE_RANK", ranks.c_str(), 1);
        std::fputs("kitewing: no sound device found; audio and video play without sound\n", stderr);
    });
}

} // namespace kw
