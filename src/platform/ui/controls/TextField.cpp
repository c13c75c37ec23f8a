/*
 * Implements a one-line editable text control around a TextEditor: connectEditor turns the
 * editor's begin, change and end hooks into redraws, delegate calls and control actions, and
 * responder, key and touch calls are forwarded to the editor. Drawing, caret placement and hit
 * testing share one path. layoutText builds the string that is laid out (bullets when secure,
 * composed text at the caret), and layoutIndex and textIndex convert byte offsets between that
 * string and text(). layoutOrigin places the string inside the border and also writes the mutable
 * m_scroll, so any paint or caret query can change the scroll.
 */
#include "platform/ui/controls/TextField.h"

#include "platform/ui/core/Window.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

constexpr double caretWidth = 2;
const Colour placeholderColour = Colour::white(0.7);
// A password's bullet, U+2022, in UTF-8.
constexpr std::size_t bulletBytes = 3;

// Counts code points by counting every byte that is not a UTF-8 continuation byte (10xxxxxx):
// "hé", bytes 68 C3 A9, gives 2.
std::size_t codePointCount(std::string_view text)
{
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

TextField::TextField()
{
    connectEditor();
}

TextField::TextField(const Rect& frame)
    : Control(frame)
{
    connectEditor();
}

TextField::~TextField() = default;

void TextField::connectEditor()
{
    setOpaque(false);
    // With no delegate, or one that has gone away, each should-hook allows the step. Copying is
    // refused while secure, and Return goes through insertNewline.
    m_editor.setHooks({
        .shouldBegin = [this] {
            auto delegate = m_delegate.lock();
            return !delegate || delegate->textFieldShouldBeginEditing(*this);
        },
        .didBegin = [this] {
            // The text is cleared before the redraw and the delegate call, so both see it empty.
            if (m_clearsOnBeginEditing)
                m_editor.setText({});
            setNeedsDisplay();
            if (auto delegate = m_delegate.lock())
                delegate->textFieldDidBeginEditing(*this);
            sendActionsForControlEvents(ControlEventEditingDidBegin);
        },
        .shouldEnd = [this] {
            auto delegate = m_delegate.lock();
            return !delegate || delegate->textFieldShouldEndEditing(*this);
        },
        .didEnd = [this] {
            setNeedsDisplay();
            if (auto delegate = m_delegate.lock())
                delegate->textFieldDidEndEditing(*this);
            sendActionsForControlEvents(ControlEventEditingDidEnd);
        },
        .shouldChange = [this](TextRange range, std::string_view replacement) {
            auto delegate = m_delegate.lock();
            return !delegate || delegate->shouldChangeCharactersInRange(*this, range, replacement);
        },
        .didChange = [this] {
            setNeedsDisplay();
            sendActionsForControlEvents(ControlEventEditingChanged);
        },
        .selectionChanged = [this] { setNeedsDisplay(); },
        .lineAcross = {},
        .lineEdge = {},
        .allowsCopy = [this] { return !m_secureTextEntry; },
        .returnPressed = [this] { return insertNewline(); },
    });
}

void TextField::setText(std::string text)
{
    if (m_editor.setText(std::move(text)))
        setNeedsDisplay();
}

void TextField::setPlaceholder(std::optional<std::string> placeholder)
{
    m_placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(const Font& font)
{
    m_font = font;
    setNeedsDisplay();
}

void TextField::setTextColour(const Colour& colour)
{
    m_textColour = colour;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style)
{
    m_borderStyle = style;
    setNeedsDisplay();
}

void TextField::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjustsFontSizeToFitWidth = adjusts;
    setNeedsDisplay();
}

void TextField::setMinimumFontSize(double size)
{
    m_minimumFontSize = size;
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure)
{
    m_secureTextEntry = secure;
    setNeedsDisplay();
}

// Gives one bullet per code point, three bytes each as bulletBytes assumes, so "hé" becomes 6
// bytes; layoutIndex and textIndex rely on that size.
std::string TextField::displayedText() const
{
    if (!m_secureTextEntry)
        return m_editor.text();
    std::string bullets;
    for (std::size_t i = codePointCount(m_editor.text()); i > 0; --i)
        bullets += "\u2022";
    return bullets;
}

void TextField::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    if (!enabled && isEditing())
        resignFirstResponder();
}

// Lines and bezels take insets of 5 and 2, rounded rects 8 and 2; the return after the switch
// covers values outside the enumerators.
Rect TextField::textRectForBounds(const Rect& bounds) const
{
    switch (m_borderStyle) {
    case TextBorderStyle::None:
        return bounds;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel:
        return bounds.insetBy(5, 2);
    case TextBorderStyle::RoundedRect:
        return bounds.insetBy(8, 2);
    }
    return bounds;
}

bool TextField::canBecomeFirstResponder() const
{
    return isEnabled();
}

bool TextField::becomeFirstResponder()
{
    return m_editor.beginEditing();
}

bool TextField::resignFirstResponder()
{
    return m_editor.endEditing();
}

void TextField::insertText(std::string_view text)
{
    m_editor.insertText(text);
}

void TextField::setMarkedText(std::string_view text)
{
    m_editor.setMarkedText(std::string(text));
}

bool TextField::keyDown(const KeyEvent& event)
{
    if (isEditing())
        return m_editor.keyDown(event);
    // Focused from the keyboard but not editing (the screen ended it): Return starts again.
    if (event.isActivation() && isEnabled())
        return becomeFirstResponder();
    return false;
}

void TextField::didBecomeFocused(bool)
{
    becomeFirstResponder();
}

void TextField::didResignFocus()
{
    resignFirstResponder();
}

void TextField::deleteBackward()
{
    m_editor.deleteBackward();
}

// Whenever editing, Return is consumed, whatever the delegate answers. The weak_from_this lock
// holds the field through the callback in case the delegate releases it; a field not owned by a
// shared_ptr gets a null lock.
bool TextField::insertNewline()
{
    if (!isEditing())
        return false;
    auto keepAlive = weak_from_this().lock();
    if (auto delegate = m_delegate.lock())
        delegate->textFieldShouldReturn(*this);
    return true;
}

// Only a field already editing moves the caret on press: two taps select a word, three or more
// select everything. Returning true keeps tracking even when not editing, so endTracking can start
// the edit.
bool TextField::beginTracking(const Touch& touch)
{
    if (isEditing()) {
        std::size_t index = textIndexAtPoint(touch.locationInView(this));
        if (touch.tapCount() == 2)
            m_editor.selectWordAt(index);
        else if (touch.tapCount() >= 3)
            m_editor.selectAll();
        else
            m_editor.moveCaret(index);
    }
    return true;
}

bool TextField::continueTracking(const Touch& touch)
{
    // Dragging across the text selects it.
    if (isEditing() && touch.tapCount() == 1)
        m_editor.moveCaret(textIndexAtPoint(touch.locationInView(this)), true);
    return true;
}

// Editing starts only on a release inside the bounds. The caret is placed afterwards because
// layoutOrigin reserves caret room only while editing, which can shift the text under the point.
void TextField::endTracking(const Touch& touch)
{
    if (isEditing() || !bounds().contains(touch.locationInView(this)))
        return;
    if (becomeFirstResponder())
        m_editor.moveCaret(textIndexAtPoint(touch.locationInView(this)));
}

// With text "abc", caret 1 and composed "xy", layoutIndex(1) is 3, so "xy" goes in at 3 - 2 = 1,
// giving "axybc".
std::string TextField::layoutText() const
{
    std::string shown = displayedText();
    // At the caret, which layoutIndex() puts after the composed text.
    if (std::size_t marked = m_editor.markedText().size())
        shown.insert(layoutIndex(m_editor.caret()) - marked, m_editor.markedText());
    return shown;
}

// Clamps to the text length. When secure, it counts a 3-byte bullet per code point before the
// index, so in "hé!" (h, C3, A9, !) index 3 maps to 6. Indices at or after the caret then skip the
// composed text.
std::size_t TextField::layoutIndex(std::size_t index) const
{
    const std::string& text = m_editor.text();
    index = std::min(index, text.size());
    std::size_t shown = m_secureTextEntry ? codePointCount(std::string_view(text).substr(0, index)) * bulletBytes : index;
    // Text being composed sits at the caret: what follows moves along.
    if (!m_editor.markedText().empty() && index >= m_editor.caret())
        shown += m_editor.markedText().size();
    return shown;
}

// Undoes layoutIndex. Positions inside the composed text map to its start, the caret. Secure
// positions become whole bullets, rounding down, then walk that many code points, so in "hé!" 6
// and 7 both give byte 3. A count past the end stops at text().size().
std::size_t TextField::textIndex(std::size_t shown) const
{
    const std::string& text = m_editor.text();
    if (std::size_t marked = m_editor.markedText().size()) {
        std::size_t start = layoutIndex(m_editor.caret()) - marked;
        if (shown >= start + marked)
            shown -= marked;
        else if (shown > start)
            shown = start;
    }
    if (!m_secureTextEntry)
        return std::min(shown, text.size());
    // Each bullet stands for one code point of the text.
    std::size_t characters = shown / bulletBytes;
    std::size_t at = 0;
    while (at < text.size() && characters > 0) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        --characters;
    }
    return at;
}

// Centres the line vertically on whole points using the rounded-up line height. While editing,
// caretWidth + 1 is kept free at the trailing edge. Text that fits is aligned in that room and
// unscrolled; wider text not being edited starts at the left.
Point TextField::layoutOrigin(const EditableTextLayout& layout) const
{
    Rect textRect = textRectForBounds(bounds());
    Font font = displayFont();
    double lineHeight = std::ceil(font.lineHeight());
    double y = textRect.y() + std::floor((textRect.height() - lineHeight) / 2);
    double width = layout.size().width;
    double room = textRect.width() - (isEditing() ? caretWidth + 1 : 0);
    double x = textRect.x();
    if (width <= room) {
        m_scroll = 0;
        if (m_alignment == TextAlignment::Center)
            x += std::floor((room - width) / 2);
        else if (m_alignment == TextAlignment::Right)
            x += room - width;
        return {x, y};
    }
    if (!isEditing()) {
        m_scroll = 0;
        return {x, y};
    }
    // Typing past the edge: the caret stays in sight, the text moving under it.
    double caretX = layout.caretAt(layoutIndex(m_editor.caret())).x();
    if (caretX - m_scroll > room)
        m_scroll = caretX - room;
    if (caretX - m_scroll < 0)
        m_scroll = caretX;
    m_scroll = std::clamp(m_scroll, 0.0, width - room);
    return {x - m_scroll, y};
}

// Lays out what drawing lays out, left-aligned because layoutOrigin adds the alignment as an
// offset, then maps the hit back to a byte of text(). y is held at 0 or more, so points above the
// line still hit it.
std::size_t TextField::textIndexAtPoint(Point point) const
{
    EditableTextLayout layout(layoutText(), displayFont(), TextAlignment::Left, 0);
    Point origin = layoutOrigin(layout);
    return textIndex(layout.indexAt({point.x - origin.x, std::max(0.0, point.y - origin.y)}));
}

// Beside a showing placeholder, the caret goes by alignment alone: in a 103-wide text rect at x 8,
// room is 100, so Center gives 58 and Right gives 108.
Rect TextField::caretRect() const
{
    EditableTextLayout layout(layoutText(), displayFont(), TextAlignment::Left, 0);
    Point origin = layoutOrigin(layout);
    Rect textRect = textRectForBounds(bounds());
    double lineHeight = std::ceil(displayFont().lineHeight());
    if (m_editor.text().empty() && m_editor.markedText().empty() && m_placeholder && !m_placeholder->empty()) {
        double room = textRect.width() - caretWidth - 1;
        double x = m_alignment == TextAlignment::Left ? textRect.x() : m_alignment == TextAlignment::Center ? textRect.x() + std::floor(room / 2) : textRect.x() + room;
        return {x, origin.y, caretWidth, lineHeight};
    }
    std::size_t caret = layoutIndex(m_editor.caret());
    Rect at = layout.caretAt(caret);
    return {origin.x + at.x(), origin.y, caretWidth, lineHeight};
}

std::optional<Rect> TextField::caretRectInWindow() const
{
    if (!isEditing())
        return std::nullopt;
    return convertRectTo(caretRect(), nullptr);
}

// Shrinks the font only when asked and there is text. It drops a point at a time until the shown
// text (bullets, but not composed text) fits the width beside the caret, never shrinking below the
// minimum. A minimum of 0 or less means the smaller of the size and 8; with a minimum of 8.5, a
// 9-point font goes to 8.5 and stops.
Font TextField::displayFont() const
{
    if (!m_adjustsFontSizeToFitWidth || m_editor.text().empty())
        return m_font;
    double width = textRectForBounds(bounds()).width() - (isEditing() ? caretWidth + 1 : 0);
    std::string shown = displayedText();
    double minimum = m_minimumFontSize > 0 ? m_minimumFontSize : std::min(m_font.pointSize(), 8.0);
    Font font = m_font;
    TextStyle style{font, LineBreakMode::Clip, 1, TextAlignment::Left};
    while (font.pointSize() > minimum && TextLayout(shown, style, 0).size().width > width) {
        font = m_font.withSize(std::max(minimum, font.pointSize() - 1));
        style.font = font;
    }
    return font;
}

// Draws the border, then the placeholder or text clipped to the text rect, then the caret.
void TextField::drawRect(GraphicsContext& context, const Rect&)
{
    Rect frame = bounds();
    switch (m_borderStyle) {
    case TextBorderStyle::None:
        break;
    case TextBorderStyle::Line:
        context.strokeRect(frame.insetBy(0.5, 0.5), Colour::darkGray());
        break;
    case TextBorderStyle::Bezel:
        // A sunken box: the shade along the top edge reads as depth.
        context.fillRect(frame, Colour::white());
        context.strokeRect(frame.insetBy(0.5, 0.5), Colour::gray());
        context.drawLine({frame.minX() + 1, frame.minY() + 1.5}, {frame.maxX() - 1, frame.minY() + 1.5}, Colour::white(0.8));
        break;
    case TextBorderStyle::RoundedRect:
        context.fillRoundedRect(frame.insetBy(0.5, 0.5), 7, Colour::white());
        context.strokeRoundedRect(frame.insetBy(0.5, 0.5), 7, Colour::white(0.6));
        break;
    }

    Rect textRect = textRectForBounds(frame);
    Font font = displayFont();
    std::string shown = layoutText();
    // Based on the laid-out string, so composed text hides the placeholder. Disabled fields draw
    // at 45% of the colour's alpha.
    bool showingPlaceholder = shown.empty() && m_placeholder && !m_placeholder->empty();
    Colour colour = showingPlaceholder ? placeholderColour : m_textColour;
    if (!isEnabled())
        colour = colour.withAlpha(colour.a * 0.45);

    context.save();
    context.clipToRect(textRect);
    if (showingPlaceholder) {
        double lineHeight = std::ceil(font.lineHeight());
        double y = textRect.y() + std::floor((textRect.height() - lineHeight) / 2);
        TextLayout placeholder(*m_placeholder, TextStyle{font, LineBreakMode::Clip, 1, TextAlignment::Left}, 0);
        // A placeholder wider than the room stays left-aligned and is cut off by the clip.
        double room = textRect.width() - (isEditing() ? caretWidth + 1 : 0);
        double width = placeholder.size().width;
        double x = textRect.x();
        if (width <= room && m_alignment == TextAlignment::Center)
            x += std::floor((room - width) / 2);
        else if (width <= room && m_alignment == TextAlignment::Right)
            x += room - width;
        placeholder.draw(context, {x, y}, colour);
    } else {
        EditableTextLayout layout(shown, font, TextAlignment::Left, 0);
        std::size_t marked = m_editor.markedText().size();
        if (marked) {
            std::size_t end = layoutIndex(m_editor.caret());
            layout.underline({end - marked, marked});
        }
        Point origin = layoutOrigin(layout);
        // The selection is mapped from bytes of text() to layout bytes and filled under the text.
        if (isEditing() && m_editor.hasSelection()) {
            TextRange range = m_editor.selectedRange();
            std::size_t start = layoutIndex(range.location);
            for (Rect r : layout.rectsFor({start, layoutIndex(range.end()) - start}))
                context.fillRect(r.offsetBy(origin.x, origin.y), Colour::selection().withAlpha(0.3));
        }
        layout.draw(context, origin, colour);
    }
    // The caret shows only without a selection and is drawn last, over the text.
    if (isEditing() && !m_editor.hasSelection())
        context.fillRect(caretRect(), Colour::selection());
    context.restore();
}

} // namespace kw
