#pragma once

#include "platform/ui/core/View.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

class Entry;
class Image;
class TextLayout;

// What a feed row draws under its two labels: the row background (twice over, so a landscape
// row is covered too), the entry's thumbnail centred in its box, and the entry's date text at the
// bottom. Highlighted (a finger on the row) the background is left out so the selection colour
// shows, and the date turns white.
class VarietyView : public View {
public:
    VarietyView(const Rect& frame, std::optional<Colour> cellHeadlineColor, std::optional<Colour> cellSummaryColor);
    ~VarietyView() override;

    static constexpr const char* backgroundImageName = "variety_background.png";

    const std::shared_ptr<Entry>& entry() const { return m_entry; }
    void setEntry(std::shared_ptr<Entry> entry);
    const std::shared_ptr<const Image>& buttonGradientImg() const { return m_buttonGradientImg; }
    void setButtonGradientImg(std::shared_ptr<const Image> image) { m_buttonGradientImg = std::move(image); }
    const std::optional<Colour>& cellHeadlineColor() const { return m_cellHeadlineColor; }
    const std::optional<Colour>& cellSummaryColor() const { return m_cellSummaryColor; }

    bool paintBackground() const { return m_paintBackground; }
    void setPaintBackground(bool paint) { m_paintBackground = paint; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    bool isEditing() const { return m_isEditing; }
    void setIsEditing(bool editing) { m_isEditing = editing; }

    // The side of the square a thumbnail is fitted into: 48 for search results, else 75.
    static double thumbnailBox(const Entry& entry);
    // Where the thumbnail goes in a row: centred in its box at (5 + indent, 10).
    static Rect thumbnailRect(const Image& image, double box, double indent);

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    std::shared_ptr<Entry> m_entry;
    std::shared_ptr<const Image> m_buttonGradientImg;
    std::optional<Colour> m_cellHeadlineColor;
    std::optional<Colour> m_cellSummaryColor;
    bool m_paintBackground = true;
    bool m_highlighted = false;
    bool m_isEditing = false;
    // The date as last laid out, and the text and width it was laid out for.
    std::unique_ptr<TextLayout> m_dateLayout;
    std::string m_dateText;
    double m_dateWidth = 0;
};

} // namespace kw
