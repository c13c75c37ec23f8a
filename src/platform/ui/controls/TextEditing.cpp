/*
 * Edits UTF-8 text by byte offset and lays it out with Pango. The free boundary functions ask
 * Pango to segment the whole text, and they find the stops where a caret may stand or where words
 * start and end. TextEditor keeps the text, a caret, an anchor and the text being composed, and it
 * snaps every caret move to a character boundary through those functions. Every edit passes
 * through replace, which asks shouldChange and reports didChange. Typing, deleting, cutting,
 * pasting and keys are ignored until beginEditing succeeds, and endEditing gives the focus up.
 * EditableTextLayout wraps one Pango layout and maps between byte offsets and points so an owner
 * can draw carets, selections and line moves.
 */
#include "platform/ui/controls/TextEditing.h"

#include "platform/ui/core/Clipboard.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/drawing/FontSystem.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <glib.h>
#include <pango/pangocairo.h>
#include <vector>

namespace kw {

namespace {

// Byte offsets where the caret may stand, or where words start or end, in order (0 and the end
// of the text included for caret positions).
enum class Stop { Cursor, WordStart, WordEnd };

// Builds the sorted byte offsets of one kind of stop. Pango needs one attribute per character plus
// one for the position after the last, and the loop steps with g_utf8_next_char to turn character
// numbers back into bytes. Cursor stops always include 0 and the end. Empty or invalid text falls
// back to each code point's lead byte plus the end, whatever the kind, so word stops there are
// code point stops; empty text gives just {0}.
std::vector<std::size_t> stops(std::string_view text, Stop kind)
{
    std::vector<std::size_t> found;
    const char* begin = text.data();
    if (text.empty() || !g_utf8_validate(begin, gssize(text.size()), nullptr)) {
        // Not text Pango can segment: every code point by its lead byte.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            // A continuation byte has 10 as its top two bits, so masking with 0xC0 and comparing
            // with 0x80 skips it; i == size adds the end itself.
            if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
                found.push_back(i);
        }
        return found;
    }
    glong characters = g_utf8_strlen(begin, gssize(text.size()));
    std::vector<PangoLogAttr> attributes(std::size_t(characters) + 1);
    pango_get_log_attrs(begin, int(text.size()), -1, pango_language_get_default(), attributes.data(), int(attributes.size()));
    const char* at = begin;
    for (glong i = 0; i <= characters; ++i) {
        const PangoLogAttr& attribute = attributes[std::size_t(i)];
        bool stop = kind == Stop::Cursor ? attribute.is_cursor_position || i == 0 || i == characters
                    : kind == Stop::WordStart ? attribute.is_word_start
                                              : attribute.is_word_end;
        if (stop)
            found.push_back(std::size_t(at - begin));
        if (i < characters)
            at = g_utf8_next_char(at);
    }
    return found;
}

// The last stop strictly before offset, or 0 when there is none: lower_bound lands on the first
// stop at or past offset, and the one before it is the answer. With stops {0, 1, 3, 4} and offset
// 3 it lands on 3 and returns 1.
std::size_t stopBefore(const std::vector<std::size_t>& found, std::size_t offset)
{
    auto at = std::lower_bound(found.begin(), found.end(), offset);
    return at == found.begin() ? 0 : *(at - 1);
}

// The first stop strictly after offset, or end when there is none; upper_bound passes over a stop
// equal to offset, so from 1 in {0, 1, 3, 4} it returns 3.
std::size_t stopAfter(const std::vector<std::size_t>& found, std::size_t offset, std::size_t end)
{
    auto at = std::upper_bound(found.begin(), found.end(), offset);
    return at == found.end() ? end : *at;
}

} // namespace

// Each of these four clamps offset to the text and segments the whole text again on every call.
std::size_t previousCharacterBoundary(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    if (offset == 0)
        return 0;
    return stopBefore(stops(text, Stop::Cursor), offset);
}

std::size_t nextCharacterBoundary(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    return stopAfter(stops(text, Stop::Cursor), offset, text.size());
}

std::size_t previousWordBoundary(std::string_view text, std::size_t offset)
{
    // The nearest word start strictly before offset: from inside or just after a word, that word's
    // start; from a word's start, the previous word's start.
    return stopBefore(stops(text, Stop::WordStart), std::min(offset, text.size()));
}

std::size_t nextWordBoundary(std::string_view text, std::size_t offset)
{
    // The nearest word end strictly after offset: from inside a word, its end; from its end, the
    // next word's end.
    return stopAfter(stops(text, Stop::WordEnd), std::min(offset, text.size()), text.size());
}

TextEditor::TextEditor(View& owner)
    : m_owner(owner)
{
}

// No hook runs and no selection change is reported; the caret and the anchor both go to the end,
// and any text being composed is dropped.
bool TextEditor::setText(std::string text)
{
    if (text == m_text)
        return false;
    m_text = std::move(text);
    m_caret = m_anchor = m_text.size();
    m_marked.clear();
    return true;
}

TextRange TextEditor::selectedRange() const
{
    std::size_t start = std::min(m_caret, m_anchor);
    // The anchor may lie on either side of the caret; the range always starts at the smaller of
    // the two.
    return {start, std::max(m_caret, m_anchor) - start};
}

void TextEditor::selectionDidChange()
{
    if (m_hooks.selectionChanged)
        m_hooks.selectionChanged();
}

void TextEditor::moveCaret(std::size_t index, bool extend)
{
    // After clamping, a position inside a character is pulled back to that character's start. The
    // test goes to the next boundary and back again, and only a real boundary returns to itself.
    // With the two bytes of é, the stops are {0, 2}: index 1 goes to 2 and back to 0, so the caret
    // lands on 0. The end of the text is always a stop.
    index = std::min(index, m_text.size());
    // On a boundary: never inside a character.
    if (index < m_text.size() && previousCharacterBoundary(m_text, nextCharacterBoundary(m_text, index)) != index)
        index = previousCharacterBoundary(m_text, index);
    // Without extend the anchor follows the caret, collapsing any selection; when neither moved,
    // selectionChanged is not run.
    std::size_t anchor = extend ? m_anchor : index;
    if (index == m_caret && anchor == m_anchor)
        return;
    m_caret = index;
    m_anchor = anchor;
    selectionDidChange();
}

// Clamps the range, then puts the anchor at its start and the caret at its end in two moves, so
// selectionChanged may run twice; moveCaret snaps both ends to boundaries.
void TextEditor::setSelectedRange(TextRange range)
{
    range.location = std::min(range.location, m_text.size());
    range.length = std::min(range.length, m_text.size() - range.location);
    moveCaret(range.location);
    moveCaret(range.end(), true);
}

void TextEditor::selectAll()
{
    setSelectedRange({0, m_text.size()});
}

// Starts at the last word start at or before index (hence index + 1) and ends at the first word
// end after that start. When index lies past that word, in the gap before the next one, the
// selection instead ends after the character at index. In "ab  cd", index 2 gives start 0 and word
// end 2, so the range becomes {0, 3}, "ab ".
void TextEditor::selectWordAt(std::size_t index)
{
    std::size_t start = previousWordBoundary(m_text, std::min(index + 1, m_text.size()));
    std::size_t end = nextWordBoundary(m_text, start);
    if (end <= index)
        end = nextCharacterBoundary(m_text, index);
    setSelectedRange({start, end - start});
}

void TextEditor::setMarkedText(std::string text)
{
    // Ignored unless editing; a change is reported through selectionChanged, the same hook that
    // caret moves use.
    if (!m_editing || text == m_marked)
        return;
    m_marked = std::move(text);
    selectionDidChange();
}

bool TextEditor::beginEditing()
{
    if (m_editing)
        return true;
    Window* window = m_owner.window();
    if (!window || !m_owner.canBecomeFirstResponder())
        return false;
    // The hooks may drop the last reference to the owner.
    auto keepAlive = m_owner.weak_from_this().lock();
    // shouldBegin is asked before the current first responder is asked to resign, so a refusal
    // here leaves the old focus untouched.
    if (m_hooks.shouldBegin && !m_hooks.shouldBegin())
        return false;
    if (Responder* current = window->firstResponder(); current && current != &m_owner) {
        if (!current->resignFirstResponder())
            return false;
    }
    // m_editing is set before the window is told, so anything setFirstResponder runs already sees
    // isEditing() true.
    m_editing = true;
    window->setFirstResponder(&m_owner);
    if (m_hooks.didBegin)
        m_hooks.didBegin();
    return true;
}

bool TextEditor::endEditing()
{
    if (!m_editing)
        return true;
    Window* window = m_owner.window();
    // Forced when the window is gone or the focus has already moved elsewhere: shouldEnd is then
    // not asked, and editing ends anyway.
    bool forced = !window || window->firstResponder() != &m_owner;
    auto keepAlive = m_owner.weak_from_this().lock();
    if (!forced && m_hooks.shouldEnd && !m_hooks.shouldEnd())
        return false;
    m_editing = false;
    m_marked.clear();
    // The selection goes with the focus; the caret stays where it was for the next visit.
    m_anchor = m_caret;
    // Only a focus the owner still holds is cleared, so a responder that has already taken it
    // keeps it.
    if (window && window->firstResponder() == &m_owner)
        window->setFirstResponder(nullptr);
    if (m_hooks.didEnd)
        m_hooks.didEnd();
    return true;
}

bool TextEditor::replace(TextRange range, std::string_view replacement)
{
    // A range past the end becomes an insertion at the end: {10, 5} on five bytes turns into {5,
    // 0}. This method does not check isEditing; each caller in this file checks it first.
    range.location = std::min(range.location, m_text.size());
    range.length = std::min(range.length, m_text.size() - range.location);
    // As in beginEditing, the lock holds the owner, and the editor inside it, until this returns.
    auto keepAlive = m_owner.weak_from_this().lock();
    if (m_hooks.shouldChange && !m_hooks.shouldChange(range, replacement))
        return false;
    m_text.replace(range.location, range.length, replacement);
    // The caret goes after the replacement: replacing {1, 3} of "hello" with "XY" gives "hXYo"
    // with the caret at 3. didChange runs, but selectionChanged does not.
    m_caret = m_anchor = std::min(m_text.size(), range.location + replacement.size());
    if (m_hooks.didChange)
        m_hooks.didChange();
    return true;
}

void TextEditor::insertText(std::string_view text)
{
    if (!m_editing)
        return;
    // What was being composed becomes this text.
    m_marked.clear();
    // Committing an empty composition with no selection changes no text, but the marked text just
    // cleared must be redrawn, so only selectionChanged runs. Empty text over a selection deletes
    // the selection.
    if (text.empty() && !hasSelection()) {
        selectionDidChange();
        return;
    }
    replace(selectedRange(), text);
}

void TextEditor::deleteBackward()
{
    if (!m_editing)
        return;
    if (hasSelection()) {
        replace(selectedRange(), {});
        return;
    }
    if (m_caret == 0)
        return;
    // previousCharacterBoundary rather than caret - 1, so a multi-byte character goes as one.
    std::size_t start = previousCharacterBoundary(m_text, m_caret);
    replace({start, m_caret - start}, {});
}

void TextEditor::deleteForward()
{
    if (!m_editing)
        return;
    if (hasSelection()) {
        replace(selectedRange(), {});
        return;
    }
    if (m_caret >= m_text.size())
        return;
    std::size_t end = nextCharacterBoundary(m_text, m_caret);
    replace({m_caret, end - m_caret}, {});
}

void TextEditor::copy()
{
    // Works without editing, from any selection; an allowsCopy hook that answers false keeps the
    // text off the clipboard.
    if (!hasSelection() || (m_hooks.allowsCopy && !m_hooks.allowsCopy()))
        return;
    TextRange range = selectedRange();
    clipboard().setText(m_text.substr(range.location, range.length));
}

void TextEditor::cut()
{
    if (!m_editing || !hasSelection() || (m_hooks.allowsCopy && !m_hooks.allowsCopy()))
        return;
    // copy checks the same conditions again. If shouldChange then refuses the deletion, the text
    // stays in the field but is already on the clipboard.
    copy();
    replace(selectedRange(), {});
}

void TextEditor::paste()
{
    if (!m_editing)
        return;
    // The text may come later (another program holds the clipboard): it goes where the caret is
    // then, if the field is still being edited. The editor lives inside its owner: while the
    // owner is alive, so is the editor.
    std::weak_ptr<View> owner = m_owner.weak_from_this();
    clipboard().readText([owner, this](std::optional<std::string> text) {
        auto alive = owner.lock();
        // Nothing happens for no text, empty text, an owner that is gone, or editing that ended
        // while the clipboard was answering. The raw this is used only after the owner is locked.
        if (!alive || !text || text->empty() || !m_editing)
            return;
        // Whatever another program put there: a field holds what a person writes, not a whole
        // file, so a paste stops at a whole character within the cap.
        if (text->size() > maximumPasteBytes) {
            // Backs off from the cap to a lead byte so no UTF-8 sequence is split. If byte 16384
            // continues a three-byte character that began at 16383, end becomes 16383 and 16383
            // bytes are kept.
            std::size_t end = maximumPasteBytes;
            while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80)
                --end;
            text->resize(end);
        }
        // insertText puts the text over whatever is selected when it arrives.
        insertText(*text);
    });
}

bool TextEditor::keyDown(const KeyEvent& event)
{
    if (!m_editing)
        return false;
    auto keepAlive = m_owner.weak_from_this().lock();
    bool extend = event.hasShift();
    // Shift selects. Ctrl with the arrows turns the device (the window's, wherever the focus
    // is); Ctrl+Home and Ctrl+End go to the ends of the whole text.
    std::uint32_t other = event.modifiers & ~(KeyModifierShift | KeyModifierControl);
    // whole is Ctrl. For Home and End it picks the text's ends. Ctrl with Left, Right, Up or Down
    // matches nothing below, so keyDown returns false and leaves those keys to the window.
    bool whole = event.hasControl();
    const std::string& name = event.name;
    if (other == 0) {
        if ((name == "Left" || name == "Right") && !whole) {
            bool left = name == "Left";
            std::size_t to;
            if (hasSelection() && !extend)
                // A selection collapses to the side the arrow points to.
                to = left ? selectedRange().location : selectedRange().end();
            else
                to = left ? previousCharacterBoundary(m_text, m_caret) : nextCharacterBoundary(m_text, m_caret);
            moveCaret(to, extend);
            return true;
        }
        if (name == "Home" || name == "End") {
            int side = name == "Home" ? -1 : 1;
            // Without a lineEdge hook, or with Ctrl, Home and End go to 0 and to the text's size.
            std::size_t to = side < 0 ? 0 : m_text.size();
            if (!whole && m_hooks.lineEdge)
                to = m_hooks.lineEdge(m_caret, side);
            moveCaret(to, extend);
            return true;
        }
        // Up and Down are taken only when the owner supplies lineAcross. From the first or last
        // line, where it gives nothing, the caret goes to the text's start or end.
        if ((name == "Up" || name == "Down") && !whole && m_hooks.lineAcross) {
            auto to = m_hooks.lineAcross(m_caret, name == "Up" ? -1 : 1);
            moveCaret(to.value_or(name == "Up" ? 0 : m_text.size()), extend);
            return true;
        }
    }
    // Only plain or Shift presses reach these, so Shift+BackSpace deletes as BackSpace does.
    if (event.modifiers == KeyModifierNone || event.modifiers == KeyModifierShift) {
        if (name == "BackSpace") {
            deleteBackward();
            return true;
        }
        if (name == "Delete" || name == "KP_Delete") {
            deleteForward();
            return true;
        }
        if (event.isReturn() || (event.modifiers == KeyModifierShift && (name == "Return" || name == "KP_Enter"))) {
            // Return is reported only through the hook; without one, or when it answers false, the
            // key is left for the window.
            return m_hooks.returnPressed && m_hooks.returnPressed();
        }
    }
    // These report the key as used even when the action did nothing, such as copy with no
    // selection.
    if (event.modifiers == KeyModifierControl) {
        if (name == "a") {
            selectAll();
            return true;
        }
        if (name == "c") {
            copy();
            return true;
        }
        if (name == "x") {
            cut();
            return true;
        }
        if (name == "v") {
            paste();
            return true;
        }
        if (name == "BackSpace") {
            // Removes back to the word start before the caret. In "ab cd" with the caret at 5 the
            // start is 3 and "cd" goes; from 3 it is 0, and "ab " goes. With a selection, or at
            // offset 0, it falls back to deleteBackward.
            std::size_t start = previousWordBoundary(m_text, m_caret);
            if (!hasSelection() && start < m_caret)
                replace({start, m_caret - start}, {});
            else
                deleteBackward();
            return true;
        }
    }
    // Shift+Insert and Ctrl+Insert, the other spelling of paste and copy.
    if (event.is("Insert", KeyModifierShift)) {
        paste();
        return true;
    }
    if (event.is("Insert", KeyModifierControl)) {
        copy();
        return true;
    }
    return false;
}

// The layout.

struct EditableTextLayout::Impl {
    // Owns one reference to the layout, released on destruction, and its own copy of the text;
    // every index below is clamped to this copy and stepped through it one code point at a time.
    PangoLayout* layout = nullptr;
    std::string text;
    ~Impl()
    {
        if (layout)
            g_object_unref(layout);
    }
};

EditableTextLayout::EditableTextLayout(std::string_view text, const Font& font, TextAlignment alignment, double width)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->text = std::string(text);
    // pango_layout_new returns a reference that the Impl now owns.
    PangoLayout* layout = pango_layout_new(fonts::context());
    m_impl->layout = layout;
    pango_layout_set_font_description(layout, fonts::description(font));
    pango_layout_set_text(layout, m_impl->text.data(), int(m_impl->text.size()));
    // Pango measures in PANGO_SCALE units per pixel, hence the scaling; wrapping breaks between
    // words and breaks inside a word only when the word does not fit on a line.
    if (width > 0) {
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(layout, int(std::lround(width * PANGO_SCALE)));
        pango_layout_set_alignment(layout, fonts::alignment(alignment));
    } else {
        // One line: a newline pasted into a field shows as a glyph of its own, not a new line.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
    }
}

EditableTextLayout::~EditableTextLayout() = default;

Size EditableTextLayout::size() const
{
    PangoRectangle logical;
    pango_layout_get_extents(m_impl->layout, nullptr, &logical);
    // Takes the right and bottom edges of the logical extents, converts them to pixels and rounds
    // them up. The 1e-6 keeps a value a hair over a whole number, left by the division, from
    // gaining a pixel: 10.0000001 stays 10.
    return {std::ceil(double(logical.x + logical.width) / PANGO_SCALE - 1e-6), std::ceil(double(logical.y + logical.height) / PANGO_SCALE - 1e-6)};
}

Rect EditableTextLayout::caretAt(std::size_t index) const
{
    PangoRectangle strong;
    pango_layout_get_cursor_pos(m_impl->layout, int(std::min(index, m_impl->text.size())), &strong, nullptr);
    // Uses the strong cursor, the one for the paragraph's own direction at that index, with the
    // fixed caretWidth and the line's height.
    return {double(strong.x) / PANGO_SCALE, double(strong.y) / PANGO_SCALE, caretWidth, double(strong.height) / PANGO_SCALE};
}

std::size_t EditableTextLayout::indexAt(Point point) const
{
    int index = 0;
    int trailing = 0;
    // Pango answers with the character under the point and a trailing count, which is above zero
    // when the point lies in that character's second half. Stepping that many code points forward
    // puts the caret on the nearer side: in "abc", a point in the right half of b gives index 1
    // and trailing 1, so 2.
    pango_layout_xy_to_index(m_impl->layout, int(std::lround(point.x * PANGO_SCALE)), int(std::lround(point.y * PANGO_SCALE)), &index,
                             &trailing);
    const char* begin = m_impl->text.data();
    const char* at = begin + std::clamp(index, 0, int(m_impl->text.size()));
    for (; trailing > 0 && at < begin + m_impl->text.size(); --trailing)
        at = g_utf8_next_char(at);
    return std::min(std::size_t(at - begin), m_impl->text.size());
}

std::vector<Rect> EditableTextLayout::rectsFor(TextRange range) const
{
    std::vector<Rect> rects;
    if (range.length == 0)
        return rects;
    int start = int(std::min(range.location, m_impl->text.size()));
    int end = int(std::min(range.end(), m_impl->text.size()));
    PangoLayoutIter* iter = pango_layout_get_iter(m_impl->layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        // Lines wholly before or after the range are skipped; continue in a do-while jumps to the
        // condition, so the iterator still advances.
        if (line->start_index > end || line->start_index + line->length < start)
            continue;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        int* ranges = nullptr;
        int count = 0;
        // The range clipped to this line gives pairs of x start and end in Pango units, several
        // when mixed-direction text splits it. Each non-empty pair becomes a rectangle as tall as
        // the line's logical extents, and the array is freed with g_free.
        pango_layout_line_get_x_ranges(line, std::max(start, line->start_index), std::min(end, line->start_index + line->length), &ranges, &count);
        for (int i = 0; i < count; ++i) {
            double x0 = double(ranges[2 * i]) / PANGO_SCALE;
            double x1 = double(ranges[2 * i + 1]) / PANGO_SCALE;
            if (x1 > x0)
                rects.push_back({x0, double(logical.y) / PANGO_SCALE, x1 - x0, double(logical.height) / PANGO_SCALE});
        }
        g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return rects;
}

std::optional<std::size_t> EditableTextLayout::lineAcross(std::size_t index, int direction) const
{
    int line = 0;
    int x = 0;
    // Keeps the horizontal position: finds the line and x of index, then the index nearest that x
    // on the line above or below, advanced by the trailing count as indexAt does. Nothing is
    // returned going up from the first line or down from the last.
    pango_layout_index_to_line_x(m_impl->layout, int(std::min(index, m_impl->text.size())), FALSE, &line, &x);
    int target = line + direction;
    if (target < 0 || target >= pango_layout_get_line_count(m_impl->layout))
        return std::nullopt;
    PangoLayoutLine* other = pango_layout_get_line_readonly(m_impl->layout, target);
    int found = 0;
    int trailing = 0;
    pango_layout_line_x_to_index(other, x, &found, &trailing);
    const char* begin = m_impl->text.data();
    const char* at = begin + std::clamp(found, 0, int(m_impl->text.size()));
    for (; trailing > 0 && at < begin + m_impl->text.size(); --trailing)
        at = g_utf8_next_char(at);
    // Past a line's end the caret stands at its end, before the space or newline it breaks at.
    return std::min(std::size_t(at - begin), lineEdge(std::size_t(other->start_index), 1));
}

std::size_t EditableTextLayout::lineEdge(std::size_t index, int side) const
{
    int line = 0;
    int x = 0;
    pango_layout_index_to_line_x(m_impl->layout, int(std::min(index, m_impl->text.size())), FALSE, &line, &x);
    PangoLayoutLine* found = pango_layout_get_line_readonly(m_impl->layout, line);
    if (side < 0)
        return std::size_t(found->start_index);
    // In "one two" wrapped after "one ", the first line covers bytes 0 to 4 and ends in a space,
    // so its end is 3. The last line keeps its full length.
    std::size_t end = std::size_t(found->start_index + found->length);
    // A wrapped line ends with the space it broke at: the caret stays before it, on this line.
    bool last = line + 1 >= pango_layout_get_line_count(m_impl->layout);
    if (!last && end > std::size_t(found->start_index) && end <= m_impl->text.size()
        && (m_impl->text[end - 1] == ' ' || m_impl->text[end - 1] == '\n'))
        --end;
    return end;
}

void EditableTextLayout::underline(TextRange range)
{
    if (range.length == 0)
        return;
    // Replaces the layout's whole attribute list with one underline over the range, in bytes like
    // every index here. The layout keeps its own reference to the list, so the one held here is
    // released.
    PangoAttrList* list = pango_attr_list_new();
    PangoAttribute* attribute = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    attribute->start_index = guint(range.location);
    attribute->end_index = guint(range.end());
    pango_attr_list_insert(list, attribute);
    pango_layout_set_attributes(m_impl->layout, list);
    pango_attr_list_unref(list);
}

void EditableTextLayout::draw(GraphicsContext& context, Point origin, const Colour& colour) const
{
    cairo_t* cr = context.cairo();
    // The layout's top left goes at origin, the current point that show_layout draws from. Save
    // and restore keep the colour and the point from reaching later drawing.
    cairo_save(cr);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, m_impl->layout);
    cairo_restore(cr);
}

} // namespace kw
