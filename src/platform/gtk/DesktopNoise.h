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
// would. Where no accessibility bus can be found, web pages' processes (which would each say so
// in the terminal) are told there is none. Once per process, before the first web page.
void quietDesktopLibraries();

// Where an accessibility bus shows: named outright, or found through the session bus (its
// address, or the socket a session keeps in the runtime folder).
struct BusPlaces {
    std::optional<std::string> accessibilityBus; // AT_SPI_BUS_ADDRESS
    std::optional<std::string> sessionBus;       // DBUS_SESSION_BUS_ADDRESS
    std::optional<std::filesystem::path> runtimeFolder; // XDG_RUNTIME_DIR
};
BusPlaces busPlacesOfThisSession();
bool canFindAccessibilityBus(const BusPlaces& places);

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
