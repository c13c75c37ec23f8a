#pragma once

#include "platform/ui/core/Geometry.h"
#include "platform/ui/drawing/Colour.h"
#include "platform/ui/drawing/Font.h"

#include <memory>
#include <string>
#include <string_view>

namespace kw {

class GraphicsContext;

enum class LineBreakMode {
    WordWrap,
    CharacterWrap,
    Clip,
    HeadTruncation,
    TailTruncation,
    MiddleTruncation,
};

enum class TextAlignment {
    Left,
    Center,
    Right,
};

struct TextStyle {
    Font font = Font::systemFont(17);
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    // 0 for as many lines as the text needs.
    int numberOfLines = 0;
    TextAlignment alignment = TextAlignment::Left;
};

// A piece of text laid out once for a width (Pango), to be measured and drawn any number of
// times: a label keeps its layout until its text, font or width changes, so drawing a frame does
// not lay text out again. Main thread only.
//
// Wrapping modes break between words, or inside a word too long for a line; with a line limit
// they show that many lines and clip the rest. Truncating modes end the last line shown with an
// ellipsis. Clip keeps one line per paragraph and cuts it at the width.
class TextLayout {
public:
    // A width of 0 or less lays the text out without a limit.
    TextLayout(std::string_view text, const TextStyle& style, double width);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The laid-out text's extent, rounded up to whole points: as wide as its widest line (never
    // more than the width), as tall as the lines shown.
    Size size() const { return m_size; }
    int lineCount() const { return m_lineCount; }
    // Whether text was left out and an ellipsis among the lines shown says so (a wrapping mode
    // with a line limit clips the rest without one).
    bool showsEllipsis() const;

    // Draws the text with its top-left corner at origin; alignment works within the width given
    // at construction.
    void draw(GraphicsContext& context, Point origin, const Colour& colour) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    Size m_size;
    int m_lineCount = 0;
};

// The size text takes when laid out within `constraint` (a height of 0 or less is unlimited), as
// a list row measures a title before placing it.
Size measureText(std::string_view text, const Font& font, Size constraint, LineBreakMode mode = LineBreakMode::WordWrap);

} // namespace kw
