#include "platform/ui/drawing/TextLayout.h"

#include "platform/ui/drawing/FontSystem.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <cairo.h>
#include <cmath>
#include <pango/pangocairo.h>

namespace kw {

struct TextLayout::Impl {
    PangoLayout* layout = nullptr;
    // Lines drawn: all of them, or the limit of a wrapping mode (which clips instead of ending
    // with an ellipsis).
    int linesShown = 0;
    double shownHeight = 0;
    // Unwrapped text aligns within this width itself: Pango aligns only text it wraps.
    double alignWidth = 0;
    TextAlignment alignment = TextAlignment::Left;

    ~Impl()
    {
        if (layout)
            g_object_unref(layout);
    }
};

namespace {

bool truncates(LineBreakMode mode)
{
    return mode == LineBreakMode::HeadTruncation || mode == LineBreakMode::TailTruncation
        || mode == LineBreakMode::MiddleTruncation;
}

PangoEllipsizeMode ellipsizeMode(LineBreakMode mode)
{
    switch (mode) {
    case LineBreakMode::HeadTruncation:
        return PANGO_ELLIPSIZE_START;
    case LineBreakMode::MiddleTruncation:
        return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TailTruncation:
        return PANGO_ELLIPSIZE_END;
    default:
        return PANGO_ELLIPSIZE_NONE;
    }
}

} // namespace

TextLayout::TextLayout(std::string_view text, const TextStyle& style, double width)
    : m_impl(std::make_unique<Impl>())
{
    PangoLayout* layout = pango_layout_new(fonts::context());
    m_impl->layout = layout;
    pango_layout_set_font_description(layout, fonts::description(style.font));
    pango_layout_set_text(layout, text.data(), int(text.size()));
    pango_layout_set_alignment(layout, fonts::alignment(style.alignment));

    bool limited = width > 0;
    int lines = style.numberOfLines;
    LineBreakMode mode = style.lineBreakMode;
    if (limited)
        pango_layout_set_width(layout, int(std::lround(width * PANGO_SCALE)));
    if (mode == LineBreakMode::Clip || (lines == 1 && !truncates(mode))) {
        // One line per paragraph, cut at the width when drawn.
        pango_layout_set_width(layout, -1);
        if (limited) {
            m_impl->alignWidth = width;
            m_impl->alignment = style.alignment;
        }
    } else if (truncates(mode) && limited) {
        pango_layout_set_ellipsize(layout, ellipsizeMode(mode));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // Negative heights count lines: Pango ellipsizes the last one it keeps.
        pango_layout_set_height(layout, lines > 0 ? -lines : -1);
        if (lines == 0)
            pango_layout_set_height(layout, G_MAXINT);
        if (lines > 0 && pango_layout_get_line_count(layout) > lines) {
            // Pango counts those lines per paragraph, so text with a line break in it kept more
            // lines than asked, and the one cut off at the limit had no ellipsis. Limit it by the
            // height of the first `lines` lines instead: Pango ellipsizes the last that fits.
            PangoLayoutIter* iter = pango_layout_get_iter(layout);
            for (int i = 1; i < lines; ++i)
                pango_layout_iter_next_line(iter);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            pango_layout_iter_free(iter);
            pango_layout_set_height(layout, logical.y + logical.height);
        }
    } else {
        pango_layout_set_wrap(layout, mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    }

    int total = pango_layout_get_line_count(layout);
    int shown = lines > 0 ? std::min(lines, total) : total;
    m_impl->linesShown = shown;

    // The extent of the lines shown.
    double maxWidth = 0;
    double height = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int index = 0;
    do {
        if (index >= shown)
            break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        maxWidth = std::max(maxWidth, double(logical.width) / PANGO_SCALE);
        height = double(logical.y + logical.height) / PANGO_SCALE;
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    if (limited)
        maxWidth = std::min(maxWidth, width);
    m_impl->shownHeight = height;
    m_lineCount = shown;
    m_size = {std::ceil(maxWidth - 1e-6), std::ceil(height - 1e-6)};
}

TextLayout::~TextLayout() = default;

bool TextLayout::showsEllipsis() const
{
    return pango_layout_is_ellipsized(m_impl->layout) && pango_layout_get_line_count(m_impl->layout) <= m_impl->linesShown;
}

void TextLayout::draw(GraphicsContext& context, Point origin, const Colour& colour) const
{
    if (colour.isClear())
        return;
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    int total = pango_layout_get_line_count(m_impl->layout);
    if (m_impl->linesShown < total) {
        // A wrapping mode with a line limit: the lines past it are clipped away.
        double x0, y0, x1, y1;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        cairo_rectangle(cr, x0, origin.y, x1 - x0, m_impl->shownHeight);
        cairo_clip(cr);
    }
    double x = origin.x;
    if (m_impl->alignWidth > 0 && m_impl->alignment != TextAlignment::Left) {
        PangoRectangle logical;
        pango_layout_get_extents(m_impl->layout, nullptr, &logical);
        double free = m_impl->alignWidth - double(logical.width) / PANGO_SCALE;
        x += m_impl->alignment == TextAlignment::Center ? free / 2 : free;
    }
    cairo_move_to(cr, x, origin.y);
    pango_cairo_show_layout(cr, m_impl->layout);
    cairo_restore(cr);
}

Size measureText(std::string_view text, const Font& font, Size constraint, LineBreakMode mode)
{
    TextStyle style;
    style.font = font;
    style.lineBreakMode = mode == LineBreakMode::Clip ? LineBreakMode::Clip : LineBreakMode::WordWrap;
    if (constraint.height > 0) {
        // As many whole lines as fit the height, at least one.
        int fitting = std::max(1, int(std::floor(constraint.height / font.lineHeight() + 1e-6)));
        style.numberOfLines = fitting;
        if (mode != LineBreakMode::WordWrap && mode != LineBreakMode::CharacterWrap && mode != LineBreakMode::Clip)
            style.lineBreakMode = mode;
    }
    TextLayout layout(text, style, constraint.width);
    return layout.size();
}

} // namespace kw
