#pragma once

#include "platform/ui/core/View.h"
#include "platform/ui/drawing/TextLayout.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

// Text that is read, not edited: one line cut off with an ellipsis by default, or as many lines
// as asked. The text sits vertically centred in the label. Labels let touches pass through to
// the view under them.
class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);
    ~Label() override;

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Colour& textColour() const { return m_textColour; }
    void setTextColour(const Colour& colour);
    // The colour while highlighted (a selected row's labels); the text colour when none.
    const std::optional<Colour>& highlightedTextColour() const { return m_highlightedTextColour; }
    void setHighlightedTextColour(std::optional<Colour> colour);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // 0 for as many lines as the text needs.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);

    // One-line labels may shrink their font, down to the minimum size, to fit their width.
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size);
    // The font size the text is drawn at now (smaller than the font's when shrunk).
    double displayedFontSize();

    Size sizeThatFits(Size size) const override;
    // Where the text is drawn within bounds.
    Rect textRectForBounds(const Rect& bounds);

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void boundsSizeDidChange(Size oldSize) override;

private:
    void textChanged();
    const TextLayout& layout();

    std::string m_text;
    Font m_font = Font::systemFont(17);
    Colour m_textColour = Colour::black();
    std::optional<Colour> m_highlightedTextColour;
    bool m_highlighted = false;
    bool m_enabled = true;
    int m_numberOfLines = 1;
    LineBreakMode m_lineBreakMode = LineBreakMode::TailTruncation;
    TextAlignment m_alignment = TextAlignment::Left;
    bool m_adjustsFontSizeToFitWidth = false;
    double m_minimumFontSize = 0;
    // Made when first drawn and kept until the text, its style or the width changes.
    std::unique_ptr<TextLayout> m_layout;
    double m_layoutFontSize = 0;
};

} // namespace kw
