#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kw {

class View;

// A span of UTF-8 text in bytes: what an edit replaces.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Where the character ending at byte `offset` starts: deleting backwards removes a whole
// user-perceived character (a letter with its accents, an emoji with its modifiers), never part
// of one.
std::size_t previousCharacterBoundary(std::string_view text, std::size_t offset);

// The editing a text field and a text view share: the text, taking and giving up the window's
// keyboard focus, and edits at the end of the text that the owner's delegate may refuse. The
// owner answers through the hooks (its own delegate interface behind them) and redraws.
class TextEditor {
public:
    struct Hooks {
        // May refuse to start or stop editing.
        std::function<bool()> shouldBegin;
        std::function<void()> didBegin;
        std::function<bool()> shouldEnd;
        std::function<void()> didEnd;
        // May refuse an edit: the text in the range is about to become the replacement.
        std::function<bool(TextRange, std::string_view)> shouldChange;
        // After an edit (not after setText).
        std::function<void()> didChange;
    };

    // `owner` is the view that takes the focus; the editor lives inside it.
    explicit TextEditor(View& owner);
    TextEditor(const TextEditor&) = delete;
    TextEditor& operator=(const TextEditor&) = delete;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    const std::string& text() const { return m_text; }
    // Replaces the text without asking anyone; false when it was already that.
    bool setText(std::string text);
    bool isEditing() const { return m_editing; }

    // Makes the owner the window's first responder, asking shouldBegin and the current first
    // responder to let go. True when editing (already or now).
    bool beginEditing();
    // Gives the focus up after asking shouldEnd; the owner leaving its window ends editing
    // whatever the hook says. True when no longer editing.
    bool endEditing();

    // Replaces `range` (clamped to the text) when shouldChange agrees; true when it did.
    bool replace(TextRange range, std::string_view replacement);
    // Typing while editing: add at the end, or take the last character away.
    void insertAtEnd(std::string_view text);
    void deleteBackward();

private:
    View& m_owner;
    Hooks m_hooks;
    std::string m_text;
    bool m_editing = false;
};

} // namespace kw
