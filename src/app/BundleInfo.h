#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kw {

// The bundle's information dictionary (Info.plist): what the app reports about its own build.
struct BundleInfo {
    std::optional<std::string> version;        // CFBundleVersion
    std::optional<std::string> revision;       // TessalySVNRevision
    std::optional<std::string> name;           // CFBundleName
    std::optional<std::string> identifier;     // CFBundleIdentifier: names the data folder

    static constexpr const char* fileName = "Info.plist";
    // The user default holding the version the app last ran as (recordVersion below).
    static constexpr const char* versionKey = "version_preference";

    // A missing Info.plist gives empty information; a damaged one gives the parser's message.
    static Result<BundleInfo> read(const std::filesystem::path& bundleFolder);
    static BundleInfo fromDictionary(const Value& info);
};

} // namespace kw

namespace kw {

// Points the process at a bundle: the bundle folder, and the data folder named after the bundle's
// identifier (or --data-dir / KITEWING_DATA_DIR). Returns the bundle information; a damaged
// Info.plist is logged and treated as empty, so the app still runs.
BundleInfo useBundle(const std::filesystem::path& bundleFolder, const std::optional<std::string>& dataDirOption);

// The stored feeds belong to the version the app last ran as, recorded in the user defaults
// ("version_preference"). recordVersion records `version` (the bundle's CFBundleVersion; none
// removes the record) and, when no version was recorded or another one was, first removes the
// stored feeds but the stories the user saved (SavedStories), as a launch does. Returns the version recorded before, and whether the feeds went.
struct VersionChange {
    std::optional<std::string> last;
    bool feedsRemoved = false;
};
VersionChange recordVersion(const std::optional<std::string>& version);

} // namespace kw
