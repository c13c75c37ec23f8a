#include "app/GlobalVariables.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <vector>

namespace kw {

namespace {

std::mutex& creationMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Instances are never destroyed: callers keep references into the tree for the whole run, and a
// test reset must not pull it from under them.
GlobalVariables*& sharedInstance()
{
    static GlobalVariables* instance = nullptr;
    return instance;
}

std::vector<GlobalVariables*>& retiredInstances()
{
    static auto* retired = new std::vector<GlobalVariables*>;
    return *retired;
}

} // namespace

std::filesystem::path GlobalVariables::configurationPath()
{
    return Paths::bundleFolder() / "global.plist";
}

const Value& GlobalVariables::getPlist()
{
    std::lock_guard lock(creationMutex());
    auto& instance = sharedInstance();
    if (!instance) {
        instance = new GlobalVariables;
        instance->load();
    }
    return instance->plist();
}

void GlobalVariables::resetForTesting()
{
    std::lock_guard lock(creationMutex());
    if (auto*& instance = sharedInstance()) {
        retiredInstances().push_back(instance);
        instance = nullptr;
    }
}

Result<Value> GlobalVariables::readConfiguration(const std::filesystem::path& path)
{
    auto parsed = PropertyList::readFile(path);
    if (!parsed)
        return parsed;
    // A root that is not a dictionary is treated like a missing file.
    if (!parsed->asDictionary())
        return Result<Value>::failure(stringWithFormat("%@: the root is %@, not a dictionary", path.string(), typeNameWithArticle(parsed->type())));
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
