/*
 * Works out where the app keeps its data and finds read-only resources, with process-wide
 * overrides held under one mutex. The data folder comes from an explicit option, then
 * KITEWING_DATA_DIR, then XDG_DATA_HOME or HOME/.local/share, else the temp directory. Resources
 * are looked up in the bundle folder, then the generic folder, and a name that resolves outside
 * its folder is refused.
 */
#include "platform/foundation/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace kw {

namespace {

struct State {
    std::mutex mutex;
    std::optional<std::filesystem::path> dataFolder;
    std::optional<std::filesystem::path> bundleFolder;
    std::optional<std::filesystem::path> genericResourcesFolder;
};

// A function-local static is built on first use, whatever the order of static initialisation.
State& state()
{
    static State instance;
    return instance;
}

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so KITEWING_DATA_DIR="" falls through to the XDG and HOME
    // defaults.
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

} // namespace

std::filesystem::path Paths::resolveDataFolder(const std::optional<std::string>& dataDirOption, const std::string& bundleIdentifier)
{
    if (dataDirOption && !dataDirOption->empty())
        return *dataDirOption;
    if (auto fromEnvironment = environment("KITEWING_DATA_DIR"))
        return *fromEnvironment;
    std::filesystem::path base;
    if (auto xdg = environment("XDG_DATA_HOME"))
        base = *xdg;
    else if (auto home = environment("HOME"))
        base = std::filesystem::path(*home) / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path();
    // An identifier is one folder name; anything that could climb out of the base is replaced.
    std::string folder = bundleIdentifier.empty() ? defaultBundleIdentifier : bundleIdentifier;
    for (char& c : folder) {
        if (c == '/')
            c = '_';
    }
    // After the replacement "a/b" becomes "a_b", but "." or ".." alone would name the base or its
    // parent.
    if (folder == "." || folder == "..")
        folder = defaultBundleIdentifier;
    return base / "kitewing" / folder;
}

void Paths::setDataFolder(std::filesystem::path folder)
{
    std::lock_guard lock(state().mutex);
    state().dataFolder = std::move(folder);
}

std::filesystem::path Paths::dataFolder()
{
    std::lock_guard lock(state().mutex);
    if (!state().dataFolder)
        state().dataFolder = resolveDataFolder(std::nullopt, defaultBundleIdentifier);
    return *state().dataFolder;
}

std::filesystem::path Paths::documentsFolder()
{
    return dataFolder() / "Documents";
}

void Paths::setBundleFolder(std::filesystem::path folder)
{
    std::lock_guard lock(state().mutex);
    state().bundleFolder = std::move(folder);
}

std::optional<std::filesystem::path> Paths::resourceInside(const std::filesystem::path& folder, const std::filesystem::path& name)
{
    if (name.empty() || name.is_absolute() || name.has_root_name())
        return std::nullopt;
    std::error_code error;
    auto base = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, error), error);
    if (error)
        return std::nullopt;
    // A trailing separator can leave an empty last component, which would make the comparison
    // below fail.
    if (!base.has_filename())
        base = base.parent_path();
    auto resolved = std::filesystem::weakly_canonical(base / name, error);
    if (error)
        return std::nullopt;
    // Both are canonical, so the resource is inside exactly when the folder's components start it.
    auto [folderEnd, resourceAt] = std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
    // With base /res, "../etc/x" resolves to /etc/x and diverges, so it is refused; a name
    // resolving to /res itself is refused too.
    if (folderEnd != base.end() || resourceAt == resolved.end())
        return std::nullopt;
    return resolved;
}

std::optional<std::filesystem::path> Paths::bundleResource(const std::filesystem::path& name)
{
    return resourceInside(bundleFolder(), name);
}

std::filesystem::path Paths::genericResourcesFolder()
{
    {
        std::lock_guard lock(state().mutex);
        // The lock is released before the environment is read; a set folder wins over
        // KITEWING_RESOURCES, which wins over the built-in directory.
        if (state().genericResourcesFolder)
            return *state().genericResourcesFolder;
    }
    if (auto fromEnvironment = environment("KITEWING_RESOURCES"))
        return *fromEnvironment;
    return KW_GENERIC_RESOURCES_DIR;
}

void Paths::setGenericResourcesFolder(std::filesystem::path folder)
{
    std::lock_guard lock(state().mutex);
    state().genericResourcesFolder = std::move(folder);
}

std::optional<std::filesystem::path> Paths::resource(const std::filesystem::path& name)
{
    // A bundle file shadows a generic one of the same name; a path that exists but is not a
    // regular file is skipped.
    for (const auto& folder : {bundleFolder(), genericResourcesFolder()}) {
        auto path = resourceInside(folder, name);
        std::error_code error;
        if (path && std::filesystem::is_regular_file(*path, error))
            return path;
    }
    return std::nullopt;
}

std::filesystem::path Paths::bundleFolder()
{
    std::lock_guard lock(state().mutex);
    if (!state().bundleFolder)
        return std::filesystem::current_path();
    return *state().bundleFolder;
}

} // namespace kw
