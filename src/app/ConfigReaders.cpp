/*
 * Turns loosely typed configuration values into booleans, numbers, integers, texts and colours,
 * falling back to false, 0 or absent instead of failing. Higher-level lookups (story limit, module
 * kind, push, header image, ads) are built on these readers. numberValue feeds both readNumber and
 * integerValue, and readColour reads each component through readNumber.
 */
#include "app/ConfigReaders.h"

#include "platform/foundation/NumberText.h"
#include "platform/foundation/Text.h"

#include <cmath>
#include <limits>

namespace kw {

namespace {

std::int64_t truncate(double value)
{
    // Clamps before casting because converting a non-finite or out-of-range double to int64 is
    // undefined. The bounds sit just below 2^63 (about 9.223e18): 1e19 gives the int64 maximum and
    // NaN gives 0. Otherwise the cast truncates toward zero, so -3.7 gives -3.
    if (!std::isfinite(value))
        return 0;
    if (value >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

} // namespace

bool readBoolean(const Value& value)
{
    if (auto boolean = value.asBoolean())
        return *boolean;
    if (auto number = value.asNumber())
        return *number != 0;
    if (auto* text = value.stringPointer()) {
        std::string_view rest = trimASCIIWhitespace(*text);
        // Dropping one sign lets "-1" and "+yes" read true, while "-0" stays false because '0' is
        // not in 1 to 9.
        if (!rest.empty() && (rest.front() == '+' || rest.front() == '-'))
            rest.remove_prefix(1);
        if (rest.empty())
            return false;
        char c = rest.front();
        // Only the first remaining character decides: "  True" and "12" are true, "no" and "0.5"
        // are false.
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

std::optional<double> numberValue(const Value& value)
{
    if (auto number = value.asNumber())
        return number;
    if (auto* text = value.stringPointer())
        return leadingDouble(*text);
    return std::nullopt;
}

double readNumber(const Value& value)
{
    return numberValue(value).value_or(0);
}

std::optional<std::int64_t> integerValue(const Value& value)
{
    if (auto integer = value.asInteger())
        return integer;
    if (auto number = numberValue(value))
        return truncate(*number);
    return std::nullopt;
}

std::optional<std::string> readText(const Value& value)
{
    return value.asString();
}

Colour readColour(const Value& section, std::string_view prefix)
{
    std::string key(prefix);
    // Each component is scaled to 0 to 1: 255 gives 1.0, the text "128" gives about 0.502, and a
    // missing key gives 0.
    auto component = [&](const char* name) { return readNumber(section[key + name]) / 255.0; };
    return Colour { component("red"), component("green"), component("blue"), 1 };
}

bool hasColour(const Value& section, std::string_view prefix)
{
    std::string key(prefix);
    return !section[key + "red"].isAbsent() && !section[key + "green"].isAbsent() && !section[key + "blue"].isAbsent();
}

std::int64_t maxStories(const Value& plist)
{
    auto limit = integerValue(plist["configuration"]["max_stories"]);
    // An explicit 0 falls back to the default just like an absent or unreadable value does.
    if (!limit || *limit == 0)
        return defaultMaxStories;
    return *limit;
}

ModuleKind moduleKindForType(std::string_view type)
{
    if (type == "album")
        return ModuleKind::Album;
    if (type == "georss")
        return ModuleKind::GeoRSS;
    if (type == "message")
        return ModuleKind::Message;
    if (type == "html")
        return ModuleKind::HTML;
    return ModuleKind::Feed;
}

ModuleKind moduleKind(const Value& module)
{
    auto type = readText(module["fields"]["type"]);
    return type ? moduleKindForType(*type) : ModuleKind::Feed;
}

bool pushRegistrationConfigured(const Value& plist)
{
    const Value& application = plist["application"];
    return readText(application["urbanairship_app_key"]) && readText(application["urbanairship_app_secret"]);
}

bool hasHeaderImage(const Value& plist)
{
    return !plist["configuration"]["header_image"].isAbsent();
}

std::optional<std::string> adType(const Value& plist)
{
    return readText(plist["configuration"]["ad_type"]);
}

std::optional<std::string> adTag(const Value& plist)
{
    return readText(plist["configuration"]["ad_tag"]);
}

bool usesAdvertising(const Value& plist)
{
    // Only present-but-empty text counts as empty, so an absent key leaves advertising on.
    auto isEmpty = [](const std::optional<std::string>& text) { return text && text->empty(); };
    return !isEmpty(adType(plist)) && !isEmpty(adTag(plist));
}

} // namespace kw
