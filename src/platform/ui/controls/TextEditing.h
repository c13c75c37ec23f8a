#pragma once

#include "platform/ui/core/Geometry.h"
#include "platform/ui/core/KeyEvent.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/drawing/TextLayout.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

struct Colour;
class GraphicsContext;
class View;

// A span of UTF-8 text in bytes: what an edit replaces, what is selected.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Where the character ending at byte `offset` starts: deleting backwards removes a whole
// user-perceived character (a letter with its accents, an emoji with its modifiers), never part
// of one.
std::size_t previousCharacterBoundary(std::string_view text, std::size_t offset);
// Where the character starting at `offset` ends.
std::size_t nextCharacterBoundary(std::string_view text, std::size_t offset);
// The start of the word before `offset`, or the end of the word after it.
std::size_t previousWordBoundary(std::string_view text, std::size_t offset);
std::size_t nextWordBoundary(std::string_view text, std::size_t offset);

// The editing a text field and a text view share: the text, a caret and a selection, taking and
// giving up the window's keyboard focus, typing (and an input method's text being composed) at
// the caret, the editing keys and the clipboard. Every edit may be refused by the owner's
// delegate. The owner answers through the hooks (its own delegate interface behind them), knows
// where its lines go and redraws.
class TextEditor {
public:
    // The most a paste puts in, in bytes.
    static constexpr std::size_t maximumPasteBytes = 16 * 1024;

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
        // The caret, the selection or the text being composed moved or changed.
        std::function<void()> selectionChanged;
        // For text of several lines: where the caret goes from `index` a line up (-1) or down
        // (1), nothing past the first or last line; and the start (-1) or end (1) of its line.
        // Without them the text is one line: Home and End go to its ends.
        std::function<std::optional<std::size_t>(std::size_t index, int direction)> lineAcross;
        std::function<std::size_t(std::size_t index, int side)> lineEdge;
        // False keeps the text off the clipboard (a password).
        std::function<bool()> allowsCopy;
        // Return: true when the owner used it.
        std::function<bool()> returnPressed;
    };

    // `owner` is the view that takes the focus; the editor lives inside it.
    explicit TextEditor(View& owner);
    TextEditor(const TextEditor&) = delete;
    TextEditor& operator=(const TextEditor&) = delete;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    const std::string& text() const { return m_text; }
    // Replaces the text without asking anyone, the caret after it; false when it was already that.
    bool setText(std::string text);
    bool isEditing() const { return m_editing; }

    // The caret is where typing goes; with a selection it is the end that moves (the other is
    // the anchor, where the selection started).
    std::size_t caret() const { return m_caret; }
    std::size_t anchor() const { return m_anchor; }
    TextRange selectedRange() const;
    bool hasSelection() const { return m_caret != m_anchor; }
    // Moves the caret to `index` (kept on a character boundary); `extend` keeps the anchor, so
    // the selection runs from it to the caret.
    void moveCaret(std::size_t index, bool extend = false);
    void setSelectedRange(TextRange range);
    void selectAll();
    // A word around `index`, as a double click selects it.
    void selectWordAt(std::size_t index);

    // Text an input method is composing at the caret, shown but not yet part of the text.
    const std::string& markedText() const { return m_marked; }
    void setMarkedText(std::string text);

    // Makes the owner the window's first responder, asking shouldBegin and the current first
    // responder to let go. True when editing (already or now).
    bool beginEditing();
    // Gives the focus up after asking shouldEnd; the owner leaving its window ends editing
    // whatever the hook says. True when no longer editing.
    bool endEditing();

    // Replaces `range` (clamped to the text) when shouldChange agrees, the caret after the
    // replacement; true when it did.
    bool replace(TextRange range, std::string_view replacement);
    // Typing while editing: the text takes the selection's place (or goes in at the caret).
    void insertText(std::string_view text);
    // BackSpace and Delete: the selection, or the character before (after) the caret.
    void deleteBackward();
    void deleteForward();

    // The clipboard (the platform's): copying a selection, cutting it, pasting over it.
    void copy();
    void cut();
    void paste();

    // The editing keys: arrows (with Shift to select), Home and End (with Ctrl the whole text's),
    // Up and Down across lines, BackSpace and Delete (with Ctrl a word back), Return, Ctrl+A,
    // Ctrl+C, Ctrl+X, Ctrl+V. True when the key was one of them; others (Tab, Escape...) are left
    // for the window.
    bool keyDown(const KeyEvent& event);

private:
    void selectionDidChange();

    View& m_owner;
    Hooks m_hooks;
    std::string m_text;
    std::string m_marked;
    std::size_t m_caret = 0;
    std::size_t m_anchor = 0;
    bool m_editing = false;
};

// Text laid out as an editor draws it (one line, or wrapped to a width), answering where each
// caret position is, which position lies under a point, and how a selection covers the lines.
// Positions are bytes of the text given; points are the layout's own, its top left at 0, 0.
class EditableTextLayout {
public:
    // A width of 0 or less: one line that is not wrapped.
    EditableTextLayout(std::string_view text, const Font& font, TextAlignment alignment, double width);
    ~EditableTextLayout();
    EditableTextLayout(const EditableTextLayout&) = delete;
    EditableTextLayout& operator=(const EditableTextLayout&) = delete;

    static constexpr double caretWidth = 2;

    Size size() const;
    Rect caretAt(std::size_t index) const;
    std::size_t indexAt(Point point) const;
    // One rectangle per line the range covers.
    std::vector<Rect> rectsFor(TextRange range) const;
    std::optional<std::size_t> lineAcross(std::size_t index, int direction) const;
    std::size_t lineEdge(std::size_t index, int side) const;
    // Underlines a range (text an input method is composing).
    void underline(TextRange range);

    void draw(GraphicsContext& context, Point origin, const Colour& colour) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kw
