/*
 * Implements a multi-line editor on a TextEditor that wraps text to the view's width less
 * textInset on each side and scrolls vertically. Each query rebuilds the wrapped layout through
 * wrapped(), so caret, hit testing, content height and drawing agree on line breaks.
 * m_contentOffset is the scroll: editor hooks clamp it when the text changes and follow the caret
 * on edits and selection moves. Touches select while editing and scroll otherwise, with
 * m_selecting and m_dragged carrying the gesture from touchesBegan to touchesEnded.
 */
#include "platform/ui/controls/TextView.h"

#include "platform/ui/core/Window.h"
#include "platform/ui/drawing/FontSystem.h"

#include <algorithm>
#include <utility>
#include <cairo.h>
#include <cmath>
#include <pango/pangocairo.h>

namespace kw {

namespace {

constexpr double caretWidth = 2;

// The text laid out the way the view draws it, so the caret is found where the text ends up.
EditableTextLayout wrapped(const std::string& text, const Font& font, TextAlignment alignment, double width)
{
    // The width is at least 1, so a view no wider than its insets still wraps at a positive width.
    return EditableTextLayout(text, font, alignment, std::max(1.0, width));
}

} // namespace

TextView::TextView()
{
    connectEditor();
}

TextView::TextView(const Rect& frame)
    : View(frame)
{
    connectEditor();
}

TextView::~TextView() = default;

// A change first clamps the offset, since shorter text lowers the maximum, then follows the caret.
// Line moves and line edges use the layout of text() alone, so their indices are bytes of text();
// no line move is offered while text is being composed.
void TextView::connectEditor()
{
    setBackgroundColour(Colour::white());
    setClipsToBounds(true);
    m_editor.setHooks({
        .shouldBegin = [this] {
            auto delegate = m_delegate.lock();
            return !delegate || delegate->textViewShouldBeginEditing(*this);
        },
        .didBegin = [this] {
            scrollCaretIntoView();
            setNeedsDisplay();
            if (auto delegate = m_delegate.lock())
                delegate->textViewDidBeginEditing(*this);
        },
        .shouldEnd = [this] {
            auto delegate = m_delegate.lock();
            return !delegate || delegate->textViewShouldEndEditing(*this);
        },
        .didEnd = [this] {
            setNeedsDisplay();
            if (auto delegate = m_delegate.lock())
                delegate->textViewDidEndEditing(*this);
        },
        .shouldChange = [this](TextRange range, std::string_view replacement) {
            auto delegate = m_delegate.lock();
            return !delegate || delegate->shouldChangeTextInRange(*this, range, replacement);
        },
        .didChange = [this] {
            m_contentOffset = std::min(m_contentOffset, maximumOffset());
            scrollCaretIntoView();
            setNeedsDisplay();
            if (auto delegate = m_delegate.lock())
                delegate->textViewDidChange(*this);
        },
        .selectionChanged = [this] {
            scrollCaretIntoView();
            setNeedsDisplay();
        },
        .lineAcross = [this](std::size_t index, int direction) -> std::optional<std::size_t> {
            if (!m_editor.markedText().empty())
                return std::nullopt;
            return wrapped(m_editor.text(), m_font, m_alignment, bounds().width() - 2 * textInset).lineAcross(index, direction);
        },
        .lineEdge = [this](std::size_t index, int side) {
            return wrapped(m_editor.text(), m_font, m_alignment, bounds().width() - 2 * textInset).lineEdge(index, side);
        },
        .allowsCopy = {},
        .returnPressed = [this] { return insertNewline(); },
    });
}

// Unchanged text returns with no redraw; the caret is followed only during an edit.
void TextView::setText(std::string text)
{
    if (!m_editor.setText(std::move(text)))
        return;
    m_contentOffset = std::min(m_contentOffset, maximumOffset());
    if (isEditing())
        scrollCaretIntoView();
    setNeedsDisplay();
}

void TextView::setFont(const Font& font)
{
    m_font = font;
    setNeedsDisplay();
}

void TextView::setTextColour(const Colour& colour)
{
    m_textColour = colour;
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    if (!editable && isEditing())
        resignFirstResponder();
}

// Gives the wrapped height of the drawn text, composed text included, plus the inset above and
// below.
double TextView::contentHeight() const
{
    return wrapped(layoutText(), m_font, m_alignment, bounds().width() - 2 * textInset).size().height + 2 * textInset;
}

// Content 500 high in a 300-high view gives 200; content that fits gives 0.
double TextView::maximumOffset() const
{
    return std::max(0.0, contentHeight() - bounds().height());
}

// Redraws only when the clamped offset differs.
void TextView::setContentOffset(double offset)
{
    offset = std::clamp(offset, 0.0, maximumOffset());
    if (offset == m_contentOffset)
        return;
    m_contentOffset = offset;
    setNeedsDisplay();
}

Rect TextView::caretRect() const
{
    Rect caret = wrapped(layoutText(), m_font, m_alignment, bounds().width() - 2 * textInset).caretAt(layoutIndex(m_editor.caret()));
    // A caret at the right edge of a full line would be cut off by the margin's clip.
    double x = std::min(caret.x(), bounds().width() - 2 * textInset - caretWidth);
    // The caret is moved by the inset and up by the scroll. With a 100-wide text area, a caret at
    // x 100 is drawn at 98, and the max with 0 covers areas narrower than the caret.
    return {textInset + std::max(0.0, x), textInset + caret.y() - m_contentOffset, caretWidth, caret.height()};
}

// Scrolls just enough to keep the caret and an inset of margin in view: a caret bottom plus inset
// at 320 in a 300-high view raises the offset by 20.
void TextView::scrollCaretIntoView()
{
    Rect caret = caretRect();
    double bottom = caret.maxY() + textInset;
    if (bottom > bounds().height())
        setContentOffset(m_contentOffset + bottom - bounds().height());
    else if (caret.minY() - textInset < 0)
        setContentOffset(m_contentOffset + caret.minY() - textInset);
}

// A width of 0 or less means the current width.
Size TextView::sizeThatFits(Size size) const
{
    double width = size.width > 0 ? size.width : bounds().width();
    return {width, wrapped(layoutText(), m_font, m_alignment, width - 2 * textInset).size().height + 2 * textInset};
}

bool TextView::becomeFirstResponder()
{
    return m_editor.beginEditing();
}

bool TextView::resignFirstResponder()
{
    return m_editor.endEditing();
}

void TextView::insertText(std::string_view text)
{
    m_editor.insertText(text);
}

void TextView::setMarkedText(std::string_view text)
{
    m_editor.setMarkedText(std::string(text));
}

std::optional<Rect> TextView::caretRectInWindow() const
{
    if (!isEditing())
        return std::nullopt;
    return convertRectTo(caretRect(), nullptr);
}

bool TextView::keyDown(const KeyEvent& event)
{
    if (isEditing())
        return m_editor.keyDown(event);
    // Only an editable view starts editing from an activation key.
    if (event.isActivation() && m_editable)
        return becomeFirstResponder();
    return false;
}

void TextView::didBecomeFocused(bool)
{
    becomeFirstResponder();
}

void TextView::didResignFocus()
{
    resignFirstResponder();
}

std::string TextView::layoutText() const
{
    if (m_editor.markedText().empty())
        return m_editor.text();
    std::string shown = m_editor.text();
    shown.insert(std::min(m_editor.caret(), shown.size()), m_editor.markedText());
    return shown;
}

// With text "abc", caret 1 and composed "xy", index 2 becomes 4 and index 0 stays 0.
std::size_t TextView::layoutIndex(std::size_t index) const
{
    index = std::min(index, m_editor.text().size());
    return !m_editor.markedText().empty() && index >= m_editor.caret() ? index + m_editor.markedText().size() : index;
}

// Hit-tests the layout of text() alone, so the result needs no mapping back. The offset turns view
// y into content y, held at 0 or more so the top inset hits the first line.
std::size_t TextView::textIndexAtPoint(Point point) const
{
    auto layout = wrapped(m_editor.text(), m_font, m_alignment, bounds().width() - 2 * textInset);
    return layout.indexAt({point.x - textInset, std::max(0.0, point.y - textInset + m_contentOffset)});
}

void TextView::deleteBackward()
{
    m_editor.deleteBackward();
}

bool TextView::insertNewline()
{
    if (!isEditing())
        return false;
    // Newlines go through the editor like typed text.
    m_editor.insertText("\n");
    return true;
}

// While editing, a press places the caret or selects (two taps a word, three or more everything).
// It also marks the gesture as selecting, so moves extend the selection rather than scroll.
void TextView::touchesBegan(const TouchList& touches, const Event&)
{
    m_dragged = false;
    m_selecting = false;
    if (touches.empty() || !isEditing())
        return;
    const Touch& touch = *touches.front();
    std::size_t index = textIndexAtPoint(touch.locationInView(this));
    m_selecting = true;
    if (touch.tapCount() == 2)
        m_editor.selectWordAt(index);
    else if (touch.tapCount() >= 3)
        m_editor.selectAll();
    else
        m_editor.moveCaret(index);
}

void TextView::touchesMoved(const TouchList& touches, const Event&)
{
    if (touches.empty())
        return;
    const Touch& touch = *touches.front();
    if (m_selecting) {
        if (touch.tapCount() == 1)
            m_editor.moveCaret(textIndexAtPoint(touch.locationInView(this)), true);
        return;
    }
    // Moving the finger down by 10 lowers the offset by 10; any movement marks a drag, so the
    // release starts no edit.
    double dy = touch.locationInView(this).y - touch.previousLocationInView(this).y;
    if (dy != 0)
        m_dragged = true;
    setContentOffset(m_contentOffset - dy);
}

void TextView::touchesEnded(const TouchList& touches, const Event&)
{
    // Only a plain tap ending inside the bounds starts editing and places the caret; std::exchange
    // clears m_selecting for the next gesture.
    bool selecting = std::exchange(m_selecting, false);
    if (touches.empty() || m_dragged || selecting)
        return;
    Point at = touches.front()->locationInView(this);
    if (bounds().contains(at) && becomeFirstResponder())
        m_editor.moveCaret(textIndexAtPoint(at));
}

void TextView::touchesCancelled(const TouchList&, const Event&)
{
    m_dragged = false;
    m_selecting = false;
}

void TextView::drawRect(GraphicsContext& context, const Rect&)
{
    double width = bounds().width() - 2 * textInset;
    auto layout = wrapped(layoutText(), m_font, m_alignment, width);
    // Composed text is spliced in at the caret, so its underline starts there.
    if (std::size_t marked = m_editor.markedText().size())
        layout.underline({m_editor.caret(), marked});
    Point origin{textInset, textInset - m_contentOffset};
    context.save();
    context.clipToRect(bounds());
    if (isEditing() && m_editor.hasSelection()) {
        TextRange range = m_editor.selectedRange();
        for (Rect r : layout.rectsFor(range))
            context.fillRect(r.offsetBy(origin.x, origin.y), Colour::selection().withAlpha(0.3));
    }
    if (!layout.size().isEmpty() || !m_editor.text().empty())
        layout.draw(context, origin, m_textColour);
    // The caret shows only without a selection and is drawn over the text.
    if (isEditing() && !m_editor.hasSelection())
        context.fillRect(caretRect(), Colour::selection());
    context.restore();
}

} // namespace kw
