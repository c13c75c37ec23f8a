#include "screens/feed/VarietyView.h"

#include "feed/model/Entry.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextLayout.h"

#include <algorithm>

namespace kw {

VarietyView::VarietyView(const Rect& frame, std::optional<Colour> cellHeadlineColor, std::optional<Colour> cellSummaryColor)
    : View(frame)
    , m_buttonGradientImg(Image::imageNamed(backgroundImageName))
    , m_cellHeadlineColor(std::move(cellHeadlineColor))
    , m_cellSummaryColor(std::move(cellSummaryColor))
{
    setOpaque(true);
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Touches belong to the row, which lights up under a finger.
    setUserInteractionEnabled(false);
}

VarietyView::~VarietyView() = default;

void VarietyView::setEntry(std::shared_ptr<Entry> entry)
{
    m_entry = std::move(entry);
    setNeedsDisplay();
}

double VarietyView::thumbnailBox(const Entry& entry)
{
    return entry.type() == "twitterSearch" ? 48 : 75;
}

Rect VarietyView::thumbnailRect(const Image& image, double box, double indent)
{
    // Thumbnails are stored fitted to their box; one that is larger anyway is shrunk keeping its
    // shape rather than spilling over the text.
    double scale = std::max({ image.width() / box, image.height() / box, 1.0 });
    double width = image.width() / scale;
    double height = image.height() / scale;
    return { 5 + indent + (box - width) / 2, 10 + (box - height) / 2, width, height };
}

void VarietyView::drawRect(GraphicsContext& context, const Rect&)
{
    Rect parent = superview() ? superview()->bounds() : bounds();
    double indent = m_isEditing ? 35 : 0;
    double free = parent.width() - 40;
    Rect whole { 0, 0, parent.width(), parent.height() };
    Colour dateColour = m_highlighted ? Colour::white() : Colour::lightGray();
    // The background tiles across twice (portrait and landscape widths); when it is opaque and
    // covers the row, clearing first would only be painted over.
    auto& background = m_buttonGradientImg;
    bool covered = m_paintBackground && background && background->isOpaque() && background->height() >= whole.height()
        && background->width() * 2 >= whole.width();
    if (!covered)
        context.clearRect(whole);
    if (m_paintBackground) {
        if (background) {
            Size size { double(background->width()), double(background->height()) };
            context.drawImage(*background, { 0, 0, size.width, size.height });
            if (whole.width() > size.width)
                context.drawImage(*background, { size.width, 0, size.width, size.height });
        } else {
            context.fillRect(whole, Colour::white());
        }
    }
    if (!m_entry)
        return;
    double box = 0;
    double textWidth = free - 5 - indent;
    if (auto& thumbnail = m_entry->thumbnailImage()) {
        box = thumbnailBox(*m_entry);
        textWidth = free - box - 5;
        context.drawImage(*thumbnail, thumbnailRect(*thumbnail, box, indent));
    }
    if (auto& updated = m_entry->updated()) {
        // Laid out again only when the date or the room for it changed, not on every frame of
        // a scroll.
        double width = std::max(1.0, textWidth);
        if (!m_dateLayout || m_dateText != *updated || m_dateWidth != width) {
            TextStyle style;
            style.font = Font::systemFont(9);
            style.lineBreakMode = LineBreakMode::TailTruncation;
            style.numberOfLines = 1;
            m_dateLayout = std::make_unique<TextLayout>(*updated, style, width);
            m_dateText = *updated;
            m_dateWidth = width;
        }
        m_dateLayout->draw(context, { box + 10 + indent, parent.height() - 15 }, dateColour);
    }
}

} // namespace kw
