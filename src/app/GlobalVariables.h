#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>

namespace kw {

// The app's configuration: the bundle's global.plist, read once on first use and never written or
// reloaded while the process runs. Everything reads it through getPlist() and looks values up by
// key each time, through the readers in ConfigReaders.h.
class GlobalVariables {
public:
    // The parsed root dictionary, or the absent value when the file was missing, unreadable, not
    // a property list or not a dictionary. Loads on the first call, from any thread.
    static const Value& getPlist();

    // Where getPlist() looks: global.plist in the bundle folder.
    static std::filesystem::path configurationPath();

    // Reads and checks a configuration file the way getPlist() does: the root dictionary, or the
    // reason there is none. Used by the loader and by `kitewing check`. The file belongs to the
    // bundle folder it is in: one that leads out of it through a link is refused unread.
    static Result<Value> readConfiguration(const std::filesystem::path& path);

    // Far above any real configuration (a few kilobytes); a bigger file is refused unread.
    static constexpr std::uint64_t maximumFileBytes = 16 * 1024 * 1024;

    // Tests only: forget the loaded configuration so the next getPlist() loads again (from the
    // bundle folder set meanwhile). References handed out before stay valid.
    static void resetForTesting();

    const Value& plist() const { return m_plist; }

private:
    GlobalVariables() = default;
    void load();

    Value m_plist;
};

// Reads a property list of the bundle (global.plist, Info.plist) whose root must be a dictionary:
// confined to the folder `file` is in (Paths::resourceInside), at most
// GlobalVariables::maximumFileBytes, and a regular file.
Result<Value> readBundleDictionary(const std::filesystem::path& file);

} // namespace kw
