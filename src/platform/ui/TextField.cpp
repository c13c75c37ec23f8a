/*
 * A single-line editable text control that keeps its text as UTF-8 and draws it with an optional
 * border, placeholder and caret. Editing begins in becomeFirstResponder, which a touch lifting
 * inside the bounds triggers, and ends in resignFirstResponder. insertText, deleteBackward and
 * insertNewline do nothing unless the field is editing, and typed edits only ever append at the
 * end or remove the last user-perceived character. Those edits go through replace, which asks the
 * delegate first and then sends the editing-changed action. The setters mark the field for redraw,
 * and drawRect works out font size, placement and caret from scratch on each pass.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <glib.h>
#include <pango/pango.h>
#include <vector>

namespace kw {

// Gives the byte offset of the last cursor position before offset, so a backspace removes a whole
// grapheme, such as a letter with a combining accent, rather than a single byte. An offset past
// the end is clamped to the end, and offset 0 gives 0.
std::size_t previousCharacterBoundary(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    if (offset == 0)
        return 0;
    const char* begin = text.data();
    if (!g_utf8_validate(begin, gssize(offset), nullptr)) {
        // Not text Pango can segment: step back one code point by its lead byte.
        const char* previous = g_utf8_find_prev_char(begin, begin + offset);
        // A null result, meaning no lead byte before offset, gives 0.
        return previous ? std::size_t(previous - begin) : 0;
    }
    glong characters = g_utf8_strlen(begin, gssize(offset));
    // pango_get_log_attrs needs one entry per character plus one for the position after the last.
    // Example: "e" followed by a combining acute is 3 bytes, 2 characters and 3 entries.
    std::vector<PangoLogAttr> attributes(std::size_t(characters) + 1);
    pango_get_log_attrs(begin, int(offset), -1, pango_language_get_default(), attributes.data(), int(attributes.size()));
    // Entry i is the position just before character i. Example: "ae" plus a combining acute is 4
    // bytes and 3 characters; entry 2 (before the accent) is not a cursor position, entry 1 is, so
    // the result is byte 1 and the backspace deletes the accented e. Position 0 is never tested
    // because 0 is the fallback.
    for (glong i = characters - 1; i > 0; --i) {
        if (attributes[std::size_t(i)].is_cursor_position)
            return std::size_t(g_utf8_offset_to_pointer(begin, i) - begin);
    }
    return 0;
}

namespace {

// When editing, both displayFont and drawRect keep caretWidth + 1 points free so the caret after
// the last character stays inside the clip.
constexpr double caretWidth = 2;
const Colour placeholderColour = Colour::white(0.7);

std::size_t codePointCount(std::string_view text)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which is the number of
    // code points. Secure entry therefore shows one bullet per code point, so a decomposed "é"
    // shows two.
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

TextField::TextField()
{
    setOpaque(false);
}

TextField::TextField(const Rect& frame)
    : Control(frame)
{
    setOpaque(false);
}

TextField::~TextField() = default;

void TextField::setText(std::string text)
{
    // Unchanged text skips the redraw. Either way, setText calls no delegate method and sends no
    // action.
    if (text == m_text)
        return;
    m_text = std::move(text);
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

std::string TextField::displayedText() const
{
    if (!m_secureTextEntry)
        return m_text;
    std::string bullets;
    for (std::size_t i = codePointCount(m_text); i > 0; --i)
        bullets += "\u2022";
    return bullets;
}

void TextField::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    // Disabling while editing asks to end editing. When the field is still the window's first
    // responder, the delegate can refuse.
    if (!enabled && m_editing)
        resignFirstResponder();
}

Rect TextField::textRectForBounds(const Rect& bounds) const
{
    // Text is inset from the bounds by the amount each border style needs. With no border the
    // whole bounds are used.
    switch (m_borderStyle) {
    case TextBorderStyle::None:
        return bounds;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel:
        return bounds.insetBy(5, 2);
    case TextBorderStyle::RoundedRect:
        return bounds.insetBy(8, 2);
    }
    // Reached only for a value that is none of the enumerators.
    return bounds;
}

bool TextField::canBecomeFirstResponder() const
{
    return isEnabled();
}

bool TextField::becomeFirstResponder()
{
    // A field already editing succeeds without asking the delegate again.
    if (m_editing)
        return true;
    Window* window = this->window();
    // Without a window there is no first responder to become. A disabled field always refuses.
    if (!window || !canBecomeFirstResponder())
        return false;
    // The delegate may drop the last reference to this field from its callbacks.
    auto keepAlive = weak_from_this().lock();
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textFieldShouldBeginEditing(*this))
        return false;
    // The current responder must give way first. If it refuses, editing does not begin, even
    // though the delegate has already agreed.
    if (Responder* current = window->firstResponder(); current && current != this) {
        if (!current->resignFirstResponder())
            return false;
    }
    // The field becomes first responder and is marked editing before the did-begin callback and
    // the action, so handlers see a field that is already editing.
    window->setFirstResponder(this);
    m_editing = true;
    // The text is cleared directly, not through replace, so no shouldChange question is asked and
    // no editing-changed action is sent.
    if (m_clearsOnBeginEditing)
        m_text.clear();
    setNeedsDisplay();
    if (delegate)
        delegate->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    return true;
}

bool TextField::resignFirstResponder()
{
    if (!m_editing)
        return true;
    Window* window = this->window();
    // Leaving the window ends editing whatever the delegate thinks.
    bool forced = !window || window->firstResponder() != this;
    auto keepAlive = weak_from_this().lock();
    auto delegate = m_delegate.lock();
    // The delegate's veto only counts when the end is not forced.
    if (!forced && delegate && !delegate->textFieldShouldEndEditing(*this))
        return false;
    m_editing = false;
    // The window's first responder is cleared only while it is still this field, so a responder
    // that has already taken over is left in place.
    if (window && window->firstResponder() == this)
        window->setFirstResponder(nullptr);
    setNeedsDisplay();
    if (delegate)
        delegate->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    return true;
}

bool TextField::replace(TextRange range, std::string_view replacement)
{
    range.location = std::min(range.location, m_text.size());
    // Both parts of the range are clamped into the text. Example: with 5 bytes of text, {7, 3}
    // becomes {5, 0}, an append, and {3, 10} becomes {3, 2}.
    range.length = std::min(range.length, m_text.size() - range.location);
    auto keepAlive = weak_from_this().lock();
    // The delegate is shown the clamped range. A veto leaves the text as it was, sends no action
    // and returns false.
    if (auto delegate = m_delegate.lock(); delegate && !delegate->shouldChangeCharactersInRange(*this, range, replacement))
        return false;
    m_text.replace(range.location, range.length, replacement);
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    return true;
}

void TextField::insertText(std::string_view text)
{
    if (!m_editing || text.empty())
        return;
    // There is no caret position other than the end, so typed text always goes there.
    replace({m_text.size(), 0}, text);
}

void TextField::deleteBackward()
{
    if (!m_editing || m_text.empty())
        return;
    // Removes the last grapheme; if the delegate refuses, the text stays.
    std::size_t start = previousCharacterBoundary(m_text, m_text.size());
    replace({start, m_text.size() - start}, {});
}

bool TextField::insertNewline()
{
    if (!m_editing)
        return false;
    auto keepAlive = weak_from_this().lock();
    // The delegate's answer is not used. The call returns true while editing whether or not there
    // is a delegate.
    if (auto delegate = m_delegate.lock())
        delegate->textFieldShouldReturn(*this);
    return true;
}

void TextField::endTracking(const Touch& touch)
{
    // Editing begins only when the touch lifts inside the bounds, so dragging off first does
    // nothing.
    if (bounds().contains(touch.locationInView(this)))
        becomeFirstResponder();
}

// Shrinks the font one point at a time until the single line fits the text rect (minus caret room
// when editing) or the minimum is reached. The minimum is m_minimumFontSize when positive,
// otherwise the smaller of the font size and 8. Example: a 6-point font with no minimum gets a
// minimum of 6, so it never shrinks.
Font TextField::displayFont() const
{
    // With empty text the placeholder is drawn at the full font size.
    if (!m_adjustsFontSizeToFitWidth || m_text.empty())
        return m_font;
    double width = textRectForBounds(bounds()).width() - (m_editing ? caretWidth + 1 : 0);
    std::string shown = displayedText();
    double minimum = m_minimumFontSize > 0 ? m_minimumFontSize : std::min(m_font.pointSize(), 8.0);
    Font font = m_font;
    TextStyle style{font, LineBreakMode::Clip, 1, TextAlignment::Left};
    while (font.pointSize() > minimum && TextLayout(shown, style, 0).size().width > width) {
        // std::max stops the last step below the minimum: with a minimum of 8, 8.5 steps to 8, not
        // 7.5, which also ends the loop.
        font = m_font.withSize(std::max(minimum, font.pointSize() - 1));
        style.font = font;
    }
    return font;
}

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
    std::string shown = displayedText();
    // The placeholder shows only when the displayed text is empty and the placeholder is not.
    bool showingPlaceholder = shown.empty() && m_placeholder && !m_placeholder->empty();
    std::string_view drawn = showingPlaceholder ? std::string_view(*m_placeholder) : std::string_view(shown);
    Colour colour = showingPlaceholder ? placeholderColour : m_textColour;
    // A disabled field draws the chosen colour at 45% of its alpha.
    if (!isEnabled())
        colour = colour.withAlpha(colour.a * 0.45);

    double lineHeight = std::ceil(font.lineHeight());
    // Centres the line vertically, floored to a whole point.
    double y = textRect.y() + std::floor((textRect.height() - lineHeight) / 2);
    TextLayout layout(drawn, TextStyle{font, LineBreakMode::Clip, 1, TextAlignment::Left}, 0);
    double width = drawn.empty() ? 0 : layout.size().width;
    double room = textRect.width() - (m_editing ? caretWidth + 1 : 0);
    double x = textRect.x();
    // Text that fits is aligned within room. Text too wide is drawn from its start, except while
    // editing, when it shifts left by the overflow. Example: room 100 and width 130 give x = -30
    // from the rect, showing the last 100 points.
    if (width <= room) {
        if (m_alignment == TextAlignment::Center)
            x += std::floor((room - width) / 2);
        else if (m_alignment == TextAlignment::Right)
            x += room - width;
    } else if (m_editing && !showingPlaceholder) {
        // Typing past the edge: keep the end of the text, where the caret is, in view.
        x += room - width;
    }

    context.save();
    // The clip keeps overflowing or shifted text inside the text rect and off the border.
    context.clipToRect(textRect);
    if (!drawn.empty())
        layout.draw(context, {x, y}, colour);
    if (m_editing) {
        // Over a placeholder, the caret sits where empty text would start for the alignment, not
        // after the placeholder. Example: centred with room 100 puts it 50 points in.
        double caretX = showingPlaceholder ? (m_alignment == TextAlignment::Left ? textRect.x() : m_alignment == TextAlignment::Center ? textRect.x() + std::floor(room / 2) : textRect.x() + room)
                                           : x + width;
        context.fillRect({caretX, y, caretWidth, lineHeight}, Colour::selection());
    }
    context.restore();
}

} // namespace kw
