#include "platform/ui/core/KeyEvent.h"

#include <algorithm>
#include <cctype>

namespace kw {

namespace {

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return result;
}

bool isKeyNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

std::optional<KeyEvent> KeyEvent::parse(std::string_view text)
{
    KeyEvent event;
    // The last part is the key; "ctrl+plus" names the plus key, so '+' is never a key here.
    while (true) {
        auto plus = text.find('+');
        if (plus == std::string_view::npos)
            break;
        std::string modifier = lowered(text.substr(0, plus));
        if (modifier == "ctrl" || modifier == "control")
            event.modifiers |= KeyModifierControl;
        else if (modifier == "shift")
            event.modifiers |= KeyModifierShift;
        else if (modifier == "alt")
            event.modifiers |= KeyModifierAlt;
        else if (modifier == "super")
            event.modifiers |= KeyModifierSuper;
        else
            return std::nullopt;
        text.remove_prefix(plus + 1);
    }
    if (text.empty() || text.size() > 32 || !std::all_of(text.begin(), text.end(), isKeyNameCharacter))
        return std::nullopt;
    // A single letter is its key, whichever case was written; Shift says which case is typed.
    if (text.size() == 1)
        event.name = lowered(text);
    else
        event.name = std::string(text);
    return event;
}

std::string KeyEvent::description() const
{
    std::string text;
    if (modifiers & KeyModifierControl)
        text += "ctrl+";
    if (modifiers & KeyModifierShift)
        text += "shift+";
    if (modifiers & KeyModifierAlt)
        text += "alt+";
    if (modifiers & KeyModifierSuper)
        text += "super+";
    return text + name;
}

} // namespace kw
