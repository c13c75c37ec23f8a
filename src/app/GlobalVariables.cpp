#include "app/GlobalVariables.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ProcessInstance.h"
#include "platform/foundation/PropertyList.h"

namespace kw {

namespace {

// Callers keep references into the tree for the whole run; a test reset must not pull it from
// under them, so instances are retired, never destroyed.
ProcessInstance<GlobalVariables>& sharedInstance()
{
    static auto* instance = new ProcessInstance<GlobalVariables>;
    return *instance;
}

} // namespace

std::filesystem::path GlobalVariables::configurationPath()
{
    return Paths::bundleFolder() / "global.plist";
}

const Value& GlobalVariables::getPlist()
{
    // Created and loaded under the instance's lock: two first calls racing load exactly once.
    return sharedInstance()
        .get([] {
            auto* instance = new GlobalVariables;
            instance->load();
            return instance;
        })
        .plist();
}

void GlobalVariables::resetForTesting()
{
    sharedInstance().retire();
}

Result<Value> GlobalVariables::readConfiguration(const std::filesystem::path& path)
{
    return readBundleDictionary(path);
}

Result<Value> readBundleDictionary(const std::filesystem::path& file)
{
    auto inside = Paths::resourceInside(file.parent_path().empty() ? "." : file.parent_path(), file.filename());
    if (!inside)
        return Result<Value>::failure(stringWithFormat("%@: leads outside the bundle folder, so it is not read", file.string()));
    auto bytes = readFileBytes(*inside, GlobalVariables::maximumFileBytes);
    if (!bytes)
        return Result<Value>::failure(bytes.error());
    auto parsed = PropertyList::read(std::span<const std::uint8_t>(bytes.value()));
    if (!parsed)
        return Result<Value>::failure(stringWithFormat("%@: %@", file.string(), parsed.error()));
    // A root that is not a dictionary is treated like a missing file.
    if (!parsed->asDictionary())
        return Result<Value>::failure(stringWithFormat("%@: the root is %@, not a dictionary", file.string(), typeNameWithArticle(parsed->type())));
    return parsed;
}

void GlobalVariables::load()
{
    auto path = configurationPath();
    KW_LOG("## the path is going to be %@", path.string());
    auto configuration = readConfiguration(path);
    if (!configuration) {
        KW_LOG("error initializing global variables is %@", configuration.error());
        return;
    }
    m_plist = std::move(configuration).value();
}

} // namespace kw
