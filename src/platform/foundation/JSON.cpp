#include "platform/foundation/JSON.h"

#include "platform/foundation/Log.h"

namespace kw {

Result<nlohmann::json> parseJSON(std::string_view text, int maximumDepth)
{
    using Json = nlohmann::json;
    // The library's reader keeps its open arrays and objects on a heap stack of its own, and
    // tells the depth at each one it opens: past the limit everything is dropped (still read
    // without recursing, to the end of the text) and the whole answer refused.
    bool tooDeep = false;
    Json::parser_callback_t limit = [&](int depth, Json::parse_event_t event, Json&) {
        if (tooDeep)
            return false;
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && depth >= maximumDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    Json value = Json::parse(text.begin(), text.end(), limit, false);
    if (tooDeep)
        return Result<Json>::failure("the answer nests deeper than " + std::to_string(maximumDepth) + " levels");
    if (value.is_discarded())
        return Result<Json>::failure("the answer is not JSON");
    return Result<Json>(std::move(value));
}

std::string briefJSON(const nlohmann::json& value, std::size_t maximumLength)
{
    // ASCII only, so a cut never splits a character.
    std::string text = value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    if (text.size() <= maximumLength)
        return text;
    std::size_t kept = maximumLength > 3 ? maximumLength - 3 : 0;
    return text.substr(0, kept) + "...";
}

nlohmann::json redactingCredentialMembers(nlohmann::json value)
{
    // Recursing is safe here: parseJSON bounds the depth.
    if (value.is_object()) {
        for (auto& [name, member] : value.items()) {
            if (isCredentialName(name))
                member = redactedSecret(member.is_string() ? member.get_ref<const std::string&>() : std::string("x"));
            else
                member = redactingCredentialMembers(std::move(member));
        }
    } else if (value.is_array()) {
        for (auto& element : value)
            element = redactingCredentialMembers(std::move(element));
    }
    return value;
}

} // namespace kw
