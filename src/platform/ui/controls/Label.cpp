/*
 * Draws one block of text through a cached TextLayout that layout() builds on demand and
 * textChanged or a width change throws away. Setters that affect wrapping or the font reset the
 * cache; colour and highlight setters only redraw, since colour is applied when drawing. When
 * one-line shrinking is on, layout() also picks the drawn font size, which displayedFontSize
 * reports.
 */
#include "platform/ui/controls/Label.h"

#include <cmath>

namespace kw {

Label::Label()
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

Label::Label(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

Label::~Label() = default;

void Label::textChanged()
{
    // The layout depends on text, font, lines, break mode, alignment and shrinking, so any of
    // these invalidates it.
    m_layout.reset();
    setNeedsDisplay();
}

void Label::setText(std::string text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    textChanged();
}

void Label::setFont(const Font& font)
{
    if (font == m_font)
        return;
    m_font = font;
    textChanged();
}

void Label::setTextColour(const Colour& colour)
{
    if (colour == m_textColour)
        return;
    m_textColour = colour;
    setNeedsDisplay();
}

void Label::setHighlightedTextColour(std::optional<Colour> colour)
{
    m_highlightedTextColour = colour;
    if (m_highlighted)
        setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    if (lines == m_numberOfLines)
        return;
    m_numberOfLines = std::max(0, lines);
    textChanged();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    if (mode == m_lineBreakMode)
        return;
    m_lineBreakMode = mode;
    textChanged();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    textChanged();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    if (adjusts == m_adjustsFontSizeToFitWidth)
        return;
    m_adjustsFontSizeToFitWidth = adjusts;
    textChanged();
}

void Label::setMinimumFontSize(double size)
{
    if (size == m_minimumFontSize)
        return;
    m_minimumFontSize = size;
    textChanged();
}

void Label::boundsSizeDidChange(Size oldSize)
{
    // The layout is built for the width alone, so a change of height keeps it.
    if (bounds().width() != oldSize.width)
        m_layout.reset();
    View::boundsSizeDidChange(oldSize);
}

const TextLayout& Label::layout()
{
    if (m_layout)
        return *m_layout;
    double width = bounds().width();
    TextStyle style{m_font, m_lineBreakMode, m_numberOfLines, m_alignment};
    m_layout = std::make_unique<TextLayout>(m_text, style, width);
    m_layoutFontSize = m_font.pointSize();
    // Shrinking applies only to a single line with a known width; wrapped labels keep the font's
    // size.
    if (m_adjustsFontSizeToFitWidth && m_numberOfLines == 1 && width > 0) {
        // Shrink a point at a time until one line fits; the natural width decides, measured
        // without the truncation the drawing would apply.
        TextStyle natural{m_font, LineBreakMode::Clip, 1, m_alignment};
        double size = m_font.pointSize();
        // With no minimum set the floor is 8, or the font's own size if that is smaller, so a
        // 6-point font never grows. A 17-point font in a label too narrow steps 17, 16, ... and
        // stops at the first size whose unwrapped width fits, or at 8.
        double minimum = m_minimumFontSize > 0 ? m_minimumFontSize : std::min(size, 8.0);
        while (size > minimum && TextLayout(m_text, natural, 0).size().width > width) {
            size = std::max(minimum, size - 1);
            natural.font = m_font.withSize(size);
        }
        // The layout is rebuilt only when the size actually moved; otherwise the first layout
        // stands.
        if (size != m_font.pointSize()) {
            style.font = m_font.withSize(size);
            m_layout = std::make_unique<TextLayout>(m_text, style, width);
            m_layoutFontSize = size;
        }
    }
    return *m_layout;
}

double Label::displayedFontSize()
{
    // Called for its side effect: building the layout sets the drawn size.
    layout();
    return m_layoutFontSize;
}

Size Label::sizeThatFits(Size size) const
{
    TextStyle style{m_font, m_lineBreakMode, m_numberOfLines, m_alignment};
    // Measures a fresh layout with the unshrunk font and leaves the cached one alone.
    TextLayout measured(m_text, style, size.width > 0 ? size.width : 0);
    return measured.size();
}

Rect Label::textRectForBounds(const Rect& bounds)
{
    Size size = layout().size();
    double height = std::min(size.height, bounds.height());
    // In bounds 44 tall, text 21 tall starts at y + floor(23 / 2) = y + 11; text taller than the
    // bounds is capped to them and starts at the top.
    return {bounds.x(), bounds.y() + std::floor((bounds.height() - height) / 2), bounds.width(), height};
}

void Label::drawRect(GraphicsContext& context, const Rect&)
{
    if (m_text.empty())
        return;
    Colour colour = m_highlighted && m_highlightedTextColour ? *m_highlightedTextColour : m_textColour;
    // A disabled label dims its colour's alpha: opaque black draws at alpha 0.45.
    if (!m_enabled)
        colour = colour.withAlpha(colour.a * 0.45);
    Rect textRect = textRectForBounds(bounds());
    context.save();
    // Lines beyond the bounds, such as with unlimited lines in a short label, are clipped off.
    context.clipToRect(bounds());
    layout().draw(context, textRect.origin, colour);
    context.restore();
}

} // namespace kw
