#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kw {

// What the desktop's libraries print on a machine without the things a desktop session has (a
// session bus, an accessibility bus, a sound device) is no news to the person who started the app,
// and some of it repeats for every clip. These keep it out of their terminal, saying once in the
// app's own words what matters to them.

// Drops GLib's warnings that only say the session or accessibility bus is missing (the app needs
// neither); --verbose shows them with the app's log lines. Everything else is written as GLib
// would. Once per process.
void quietDesktopLibraries();

// Where a sound device shows: a sound server's socket (PulseAudio, PipeWire) or an ALSA card.
struct SoundPlaces {
    std::optional<std::string> pulseServer;     // PULSE_SERVER
    std::optional<std::filesystem::path> runtimeFolder; // XDG_RUNTIME_DIR
    std::filesystem::path alsaCards = "/proc/asound/cards";
};
SoundPlaces soundPlacesOfThisSession();
bool hasSoundDevice(const SoundPlaces& places);

// Before GStreamer starts: on a machine with no sound device, media plays without sound instead
// of every audio output being tried (and each printing its failure) for every clip, and one line
// says so. Once per process.
void prepareSoundOutput();

} // namespace kw
