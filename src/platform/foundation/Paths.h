#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kw {

// Where the app keeps its state and where its bundle is. Start-up sets both once; everything
// else asks here.
class Paths {
public:
    // The data folder: the --data-dir option, else KITEWING_DATA_DIR, else
    // $XDG_DATA_HOME/kitewing/<bundle identifier>/ ($XDG_DATA_HOME defaulting to ~/.local/share).
    static std::filesystem::path resolveDataFolder(const std::optional<std::string>& dataDirOption, const std::string& bundleIdentifier);

    static void setDataFolder(std::filesystem::path folder);
    // Until start-up sets it, resolved from the environment for a bundle without identifier.
    static std::filesystem::path dataFolder();
    // <data folder>/Documents: feed archives and named objects live below it.
    static std::filesystem::path documentsFolder();

    static void setBundleFolder(std::filesystem::path folder);
    // The bundle the app was started with; the working folder until start-up sets it.
    static std::filesystem::path bundleFolder();

    // The file `name` (relative, such as "global.plist" or "tabbar_images/news.png") inside the
    // folder, with symbolic links resolved; nothing when the name is absolute or empty or it leads
    // outside the folder, by ".." or through a link. Every file the app takes from its bundle is
    // found this way: a bundle comes from its author, and may not reach into the rest of the
    // machine. The file need not exist.
    static std::optional<std::filesystem::path> resourceInside(const std::filesystem::path& folder, const std::filesystem::path& name);
    // resourceInside(bundleFolder(), name).
    static std::optional<std::filesystem::path> bundleResource(const std::filesystem::path& name);

    // The generic app's own resources (images, page template, fonts): KITEWING_RESOURCES when
    // set, else the bundle/ folder of the source tree this program was built from.
    static std::filesystem::path genericResourcesFolder();
    static void setGenericResourcesFolder(std::filesystem::path folder);
    // A resource by name, as the app looks one up: the branded bundle's own file when it has one,
    // else the generic app's. Nothing when neither has an existing file of that name.
    static std::optional<std::filesystem::path> resource(const std::filesystem::path& name);

    static constexpr const char* defaultBundleIdentifier = "kitewing";
};

} // namespace kw
