#include "platform/ui/controls/TextView.h"

#include "platform/ui/core/Window.h"
#include "platform/ui/drawing/FontSystem.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <pango/pangocairo.h>

namespace kw {

namespace {

constexpr double caretWidth = 2;

// The text laid out the way the view draws it, so the caret is found where the text ends up.
class WrappedText {
public:
    WrappedText(const std::string& text, const Font& font, TextAlignment alignment, double width)
        : m_layout(pango_layout_new(fonts::context()))
    {
        pango_layout_set_font_description(m_layout, fonts::description(font));
        pango_layout_set_text(m_layout, text.data(), int(text.size()));
        pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(m_layout, int(std::lround(std::max(1.0, width) * PANGO_SCALE)));
        switch (alignment) {
        case TextAlignment::Left:
            pango_layout_set_alignment(m_layout, PANGO_ALIGN_LEFT);
            break;
        case TextAlignment::Center:
            pango_layout_set_alignment(m_layout, PANGO_ALIGN_CENTER);
            break;
        case TextAlignment::Right:
            pango_layout_set_alignment(m_layout, PANGO_ALIGN_RIGHT);
            break;
        }
    }
    ~WrappedText() { g_object_unref(m_layout); }
    WrappedText(const WrappedText&) = delete;
    WrappedText& operator=(const WrappedText&) = delete;

    double height() const
    {
        PangoRectangle logical;
        pango_layout_get_extents(m_layout, nullptr, &logical);
        return std::ceil(double(logical.y + logical.height) / PANGO_SCALE - 1e-6);
    }

    Rect caretAt(std::size_t index) const
    {
        PangoRectangle strong;
        pango_layout_get_cursor_pos(m_layout, int(index), &strong, nullptr);
        return {double(strong.x) / PANGO_SCALE, double(strong.y) / PANGO_SCALE, caretWidth, double(strong.height) / PANGO_SCALE};
    }

    void draw(GraphicsContext& context, Point origin, const Colour& colour) const
    {
        cairo_t* cr = context.cairo();
        cairo_save(cr);
        cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
        cairo_move_to(cr, origin.x, origin.y);
        pango_cairo_show_layout(cr, m_layout);
        cairo_restore(cr);
    }

private:
    PangoLayout* m_layout;
};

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
    });
}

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

double TextView::contentHeight() const
{
    WrappedText wrapped(m_editor.text(), m_font, m_alignment, bounds().width() - 2 * textInset);
    return wrapped.height() + 2 * textInset;
}

double TextView::maximumOffset() const
{
    return std::max(0.0, contentHeight() - bounds().height());
}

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
    WrappedText wrapped(m_editor.text(), m_font, m_alignment, bounds().width() - 2 * textInset);
    Rect caret = wrapped.caretAt(m_editor.text().size());
    // A caret at the right edge of a full line would be cut off by the margin's clip.
    double x = std::min(caret.x(), bounds().width() - 2 * textInset - caretWidth);
    return {textInset + std::max(0.0, x), textInset + caret.y() - m_contentOffset, caretWidth, caret.height()};
}

void TextView::scrollCaretIntoView()
{
    Rect caret = caretRect();
    double bottom = caret.maxY() + textInset;
    if (bottom > bounds().height())
        setContentOffset(m_contentOffset + bottom - bounds().height());
    else if (caret.minY() - textInset < 0)
        setContentOffset(m_contentOffset + caret.minY() - textInset);
}

Size TextView::sizeThatFits(Size size) const
{
    double width = size.width > 0 ? size.width : bounds().width();
    WrappedText wrapped(m_editor.text(), m_font, m_alignment, width - 2 * textInset);
    return {width, wrapped.height() + 2 * textInset};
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
    m_editor.insertAtEnd(text);
}

void TextView::deleteBackward()
{
    m_editor.deleteBackward();
}

bool TextView::insertNewline()
{
    if (!isEditing())
        return false;
    m_editor.insertAtEnd("\n");
    return true;
}

void TextView::touchesBegan(const TouchList&, const Event&)
{
    m_dragged = false;
}

void TextView::touchesMoved(const TouchList& touches, const Event&)
{
    if (touches.empty())
        return;
    const Touch& touch = *touches.front();
    double dy = touch.locationInView(this).y - touch.previousLocationInView(this).y;
    if (dy != 0)
        m_dragged = true;
    setContentOffset(m_contentOffset - dy);
}

void TextView::touchesEnded(const TouchList& touches, const Event&)
{
    if (touches.empty() || m_dragged)
        return;
    if (bounds().contains(touches.front()->locationInView(this)))
        becomeFirstResponder();
}

void TextView::touchesCancelled(const TouchList&, const Event&)
{
    m_dragged = false;
}

void TextView::drawRect(GraphicsContext& context, const Rect&)
{
    double width = bounds().width() - 2 * textInset;
    WrappedText wrapped(m_editor.text(), m_font, m_alignment, width);
    context.save();
    context.clipToRect(bounds());
    if (!m_editor.text().empty())
        wrapped.draw(context, {textInset, textInset - m_contentOffset}, m_textColour);
    if (isEditing())
        context.fillRect(caretRect(), Colour::selection());
    context.restore();
}

} // namespace kw
