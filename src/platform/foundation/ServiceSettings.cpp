/*
 * Looks up a service setting by its key in a fixed order: the environment variable from
 * environmentName, then services.plist in the bundle folder, then services.plist in the generic
 * resources folder. readIn finds the file, checks that it is a regular file of at most
 * maximumFileBytes, and parses it. value walks the sources in that order and returns the first
 * text it finds. nonEmptyValue and baseURL build on value: the first treats an empty text as no
 * value, and the second also strips trailing slashes.
 */
#include "platform/foundation/ServiceSettings.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <cstdlib>
#include <filesystem>

namespace kw {

std::string ServiceSettings::environmentName(std::string_view key)
{
    // Each key byte adds one character, so "analytics-url" becomes KITEWING_SERVICE_ANALYTICS_URL,
    // and each byte of a non-ASCII character becomes its own "_".
    std::string name = "KITEWING_SERVICE_";
    for (char c : key) {
        if (c >= 'a' && c <= 'z')
            name += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            name += c;
        else
            name += '_';
    }
    return name;
}

std::optional<std::string> ServiceSettings::value(std::string_view key)
{
    // A variable that is set wins even when it is empty; nonEmptyValue then turns that into no
    // value.
    if (const char* fromEnvironment = std::getenv(environmentName(key).c_str()))
        return std::string(fromEnvironment);

    // The bundle's own settings first, then the generic app's for keys the bundle leaves out.
    for (const auto& folder : {Paths::bundleFolder(), Paths::genericResourcesFolder()}) {
        auto settings = readIn(folder);
        if (!settings)
            continue;
        // A file that exists but cannot be read is logged, and the search goes on to the next
        // folder rather than stopping.
        if (!*settings) {
            KW_LOG_AT(nullptr, "%@ not read: %@", (folder / fileName).string(), settings->error());
            continue;
        }
        // A root that is not a dictionary, a missing key, or a boolean or container value all read
        // as nothing here, so the search falls through to the next folder.
        if (auto text = settings->value()[key].asText())
            return text;
    }
    return std::nullopt;
}

std::optional<Result<Value>> ServiceSettings::readIn(const std::filesystem::path& folder)
{
    auto path = Paths::resourceInside(folder, fileName);
    std::error_code error;
    // A stat error makes is_regular_file false, so a file that cannot be checked counts as missing
    // rather than failed.
    if (!path || !std::filesystem::is_regular_file(*path, error))
        return std::nullopt;
    auto size = std::filesystem::file_size(*path, error);
    if (error || size > maximumFileBytes)
        return Result<Value>::failure(error ? error.message() : std::string("too large"));
    auto settings = PropertyList::readFile(*path);
    if (!settings)
        return Result<Value>::failure(settings.error());
    return settings;
}

std::optional<std::string> ServiceSettings::nonEmptyValue(std::string_view key)
{
    auto text = value(key);
    if (text && text->empty())
        return std::nullopt;
    return text;
}

std::optional<std::string> ServiceSettings::baseURL(std::string_view key)
{
    auto base = nonEmptyValue(key);
    while (base && !base->empty() && base->back() == '/')
        base->pop_back();
    return base;
}

} // namespace kw
