#include "app/ConfigReaders.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace kw {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The leading decimal number of a text, read without regard to the locale.
std::optional<double> leadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t exponent = i + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (exponent < text.size() && text[exponent] >= '0' && text[exponent] <= '9') {
            i = exponent;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
        }
    }
    // strtod on a copy that holds only the number: the text may be huge or carry locale-looking
    // characters after it.
    std::string number = text.substr(start, i - start);
    return std::strtod(number.c_str(), nullptr);
}

std::int64_t truncate(double value)
{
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
        size_t i = 0;
        while (i < text->size() && isSpace((*text)[i]))
            ++i;
        if (i < text->size() && ((*text)[i] == '+' || (*text)[i] == '-'))
            ++i;
        if (i >= text->size())
            return false;
        char c = (*text)[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

std::optional<double> numberValue(const Value& value)
{
    if (auto number = value.asNumber())
        return number;
    if (auto* text = value.stringPointer())
        return leadingNumber(*text);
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
    auto isEmpty = [](const std::optional<std::string>& text) { return text && text->empty(); };
    return !isEmpty(adType(plist)) && !isEmpty(adTag(plist));
}

} // namespace kw
