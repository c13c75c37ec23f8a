#include "platform/ui/controls/TextField.h"

#include "platform/ui/core/Window.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

constexpr double caretWidth = 2;
const Colour placeholderColour = Colour::white(0.7);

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
    m_editor.setHooks({
        .shouldBegin = [this] {
            auto delegate = m_delegate.lock();
            return !delegate || delegate->textFieldShouldBeginEditing(*this);
        },
        .didBegin = [this] {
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
    m_editor.insertAtEnd(text);
}

void TextField::deleteBackward()
{
    m_editor.deleteBackward();
}

bool TextField::insertNewline()
{
    if (!isEditing())
        return false;
    auto keepAlive = weak_from_this().lock();
    if (auto delegate = m_delegate.lock())
        delegate->textFieldShouldReturn(*this);
    return true;
}

void TextField::endTracking(const Touch& touch)
{
    if (bounds().contains(touch.locationInView(this)))
        becomeFirstResponder();
}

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
    bool showingPlaceholder = shown.empty() && m_placeholder && !m_placeholder->empty();
    std::string_view drawn = showingPlaceholder ? std::string_view(*m_placeholder) : std::string_view(shown);
    Colour colour = showingPlaceholder ? placeholderColour : m_textColour;
    if (!isEnabled())
        colour = colour.withAlpha(colour.a * 0.45);

    double lineHeight = std::ceil(font.lineHeight());
    double y = textRect.y() + std::floor((textRect.height() - lineHeight) / 2);
    TextLayout layout(drawn, TextStyle{font, LineBreakMode::Clip, 1, TextAlignment::Left}, 0);
    double width = drawn.empty() ? 0 : layout.size().width;
    double room = textRect.width() - (isEditing() ? caretWidth + 1 : 0);
    double x = textRect.x();
    if (width <= room) {
        if (m_alignment == TextAlignment::Center)
            x += std::floor((room - width) / 2);
        else if (m_alignment == TextAlignment::Right)
            x += room - width;
    } else if (isEditing() && !showingPlaceholder) {
        // Typing past the edge: keep the end of the text, where the caret is, in view.
        x += room - width;
    }

    context.save();
    context.clipToRect(textRect);
    if (!drawn.empty())
        layout.draw(context, {x, y}, colour);
    if (isEditing()) {
        double caretX = showingPlaceholder ? (m_alignment == TextAlignment::Left ? textRect.x() : m_alignment == TextAlignment::Center ? textRect.x() + std::floor(room / 2) : textRect.x() + room)
                                           : x + width;
        context.fillRect({caretX, y, caretWidth, lineHeight}, Colour::selection());
    }
    context.restore();
}

} // namespace kw
