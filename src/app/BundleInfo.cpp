#include "app/BundleInfo.h"

#include "app/GlobalVariables.h"
#include "feed/store/FeedArchiver.h"
#include "feed/store/SavedStories.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/PropertyList.h"

namespace kw {

BundleInfo BundleInfo::fromDictionary(const Value& info)
{
    // Bundle keys are texts, but hand-written Info.plists sometimes give the version as a number.
    return BundleInfo {
        info["CFBundleVersion"].asText(),
        info["TessalySVNRevision"].asText(),
        info["CFBundleName"].asText(),
        info["CFBundleIdentifier"].asText(),
    };
}

Result<BundleInfo> BundleInfo::read(const std::filesystem::path& bundleFolder)
{
    auto path = bundleFolder / fileName;
    // A link that dangles is as missing as no file; readBundleDictionary refuses one leading out.
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return BundleInfo {};
    auto info = readBundleDictionary(path);
    if (!info)
        return Result<BundleInfo>::failure(info.error());
    return fromDictionary(info.value());
}

} // namespace kw

namespace kw {

BundleInfo useBundle(const std::filesystem::path& bundleFolder, const std::optional<std::string>& dataDirOption)
{
    auto info = BundleInfo::read(bundleFolder);
    if (!info)
        KW_LOG_AT(nullptr, "bundle information unreadable: %@", info.error());
    BundleInfo result = info ? info.value() : BundleInfo {};
    Paths::setBundleFolder(bundleFolder);
    Paths::setDataFolder(Paths::resolveDataFolder(dataDirOption, result.identifier.value_or(Paths::defaultBundleIdentifier)));
    UserDefaults::resetStandardUserDefaults();
    return result;
}

VersionChange recordVersion(const std::optional<std::string>& version)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    VersionChange change{defaults.stringForKey(BundleInfo::versionKey)};
    if (!change.last || change.last != version) {
        // The saved stories are the user's, not a cache of the feeds: they stay.
        SavedStories::removeAllButSaved();
        change.feedsRemoved = true;
    }
    defaults.setObject(BundleInfo::versionKey, version ? Value(*version) : Value());
    return change;
}

} // namespace kw
