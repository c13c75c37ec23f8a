#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

enum KeyModifier : std::uint32_t {
    KeyModifierNone = 0,
    KeyModifierShift = 1 << 0,
    KeyModifierControl = 1 << 1,
    KeyModifierAlt = 1 << 2,
    KeyModifierSuper = 1 << 3,
};

// One key pressed, as the toolkit sees it whatever the backend: the key's name as the X keysym
// tables and GDK spell it ("Tab", "Escape", "Left", "Page_Down", "space", "BackSpace", "F5",
// letters in lower case: "a") and the modifiers held. Shift+Tab is "Tab" with Shift: the
// backend folds the keyboard's own left-tab name into it.
struct KeyEvent {
    std::string name;
    std::uint32_t modifiers = KeyModifierNone;

    bool is(std::string_view key, std::uint32_t withModifiers = KeyModifierNone) const
    {
        return name == key && modifiers == withModifiers;
    }
    bool hasShift() const { return modifiers & KeyModifierShift; }
    bool hasControl() const { return modifiers & KeyModifierControl; }
    bool hasAlt() const { return modifiers & KeyModifierAlt; }
    // The modifiers other than Shift, which change what a key means rather than extend it.
    bool hasCommandModifiers() const { return modifiers & (KeyModifierControl | KeyModifierAlt | KeyModifierSuper); }

    // Return (of either keyboard block) or space, which press the focused control.
    bool isActivation() const { return is("Return") || is("KP_Enter") || is("ISO_Enter") || is("space"); }
    bool isReturn() const { return is("Return") || is("KP_Enter") || is("ISO_Enter"); }

    // "ctrl+Left", "shift+Tab", "Escape", "ctrl+shift+a": modifiers (ctrl or control, shift,
    // alt, super; any case) joined to the key's name by '+'. Nothing when the text names no key.
    static std::optional<KeyEvent> parse(std::string_view text);
    // Back to that form, modifiers in the order above.
    std::string description() const;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// What a key asks of the screen rather than of the view with the focus: a responder that can
// answer says so by returning true (see Responder::performCommand).
enum class KeyCommand {
    // Escape: an alert, a sheet or a full-screen player closes as its cancel button would.
    Cancel,
    // Alt+Left, BackSpace outside text: one step back. A page with a history goes back in it.
    Back,
    // What Cancel and Back fall back to when nothing used them: one screen back.
    Leave,
    // Ctrl+R, F5: the screen loads its content again, as a pull does.
    Refresh,
};

} // namespace kw
