/*
 * Builds one feed row: a background image, a VarietyView underneath, and a headline label and a
 * summary label on top. setupCellWithEntry hands the entry to the VarietyView first, then measures
 * the title to pick a one-line or two-line layout, and moves the labels aside when there is a
 * thumbnail. Highlighting turns both labels white and stops the VarietyView painting its
 * background. restoreColours reads the colours back from the VarietyView, so the row and its view
 * share the colours given to the constructor.
 */
#include "screens/feed/VarietyTableCell.h"

#include "feed/model/Entry.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextLayout.h"
#include "screens/feed/VarietyView.h"

#include <algorithm>

namespace kw {

namespace {

// A null entry counts as not a user timeline.
bool isUserTimeline(const Entry* entry)
{
    return entry && entry->type() == "twitterUserTimeline";
}

} // namespace

VarietyTableCell::VarietyTableCell(TableViewCellStyle style, std::optional<Colour> titleColor, std::optional<Colour> descColor,
                                   std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier))
{
    // The starting frame gives the VarietyView created below its initial bounds of 320 x 95.
    setFrame({ 0, 0, 320, 95 });
    auto background = std::make_shared<ImageView>(Image::imageNamed(VarietyView::backgroundImageName));
    setBackgroundView(background);

    auto& content = contentView();
    m_varietyView = std::make_shared<VarietyView>(bounds(), titleColor, descColor);
    content->addSubview(m_varietyView);

    m_headlineLabel = std::make_shared<Label>();
    m_headlineLabel->setBackgroundColour(Colour::clear());
    m_headlineLabel->setOpaque(false);
    m_headlineLabel->setFont(Font::boldSystemFont(15));
    m_headlineLabel->setUserInteractionEnabled(false);
    m_headlineLabel->setLineBreakMode(LineBreakMode::WordWrap);
    // The dark gray fallback matches the one in restoreColours, so a row looks the same before and
    // after a highlight.
    m_headlineLabel->setTextColour(titleColor.value_or(Colour::darkGray()));
    content->addSubview(m_headlineLabel);

    m_summaryLabel = std::make_shared<Label>();
    m_summaryLabel->setBackgroundColour(Colour::clear());
    m_summaryLabel->setOpaque(false);
    m_summaryLabel->setFont(Font::fontWithName("GeezaPro", 11));
    m_summaryLabel->setLineBreakMode(LineBreakMode::TailTruncation);
    m_summaryLabel->setTextColour(descColor.value_or(Colour::gray()));
    content->addSubview(m_summaryLabel);
}

VarietyTableCell::~VarietyTableCell() = default;

// On a user timeline the headline is hidden and the summary stands in for it, so the summary takes
// the headline colour.
void VarietyTableCell::restoreColours()
{
    auto& view = *m_varietyView;
    Colour headline = view.cellHeadlineColor().value_or(Colour::darkGray());
    Colour summary = view.cellSummaryColor().value_or(Colour::gray());
    m_headlineLabel->setTextColour(headline);
    m_summaryLabel->setTextColour(isUserTimeline(view.entry().get()) ? headline : summary);
}

void VarietyTableCell::setupCellWithEntry(const std::shared_ptr<Entry>& entry, bool editing)
{
    auto& view = *m_varietyView;
    view.setEntry(entry);
    // This must follow setEntry, because restoreColours looks at the view's entry to choose the
    // summary colour.
    restoreColours();
    view.setHighlighted(false);
    view.setPaintBackground(true);
    view.setIsEditing(editing);
    view.setNeedsDisplay();
    // With no entry the view draws only its background, and the labels are left as they are.
    if (!entry)
        return;

    double width = bounds().width();
    double indent = editing ? 35 : 0;
    double box = VarietyView::thumbnailBox(*entry);
    bool hasThumbnail = entry->thumbnailImage() != nullptr;

    std::string title = entry->title().value_or("");
    Font headlineFont = Font::boldSystemFont(15);
    // With a thumbnail the title is measured again in a narrower column: at width 320 and box 75
    // that is 320 - 40 - 75 - 10 = 195 points.
    Size measured = measureText(title, headlineFont, { width - 40, 0 }, LineBreakMode::WordWrap);
    if (hasThumbnail)
        measured = measureText(title, headlineFont, { width - 40 - box - 10, 0 }, LineBreakMode::WordWrap);

    int headlineLines;
    int summaryLines;
    double summaryY;
    // A title that fits in 25 points of height takes one line, which leaves room for three summary
    // lines starting at y 27.
    if (measured.height <= oneLineTitleHeight) {
        headlineLines = 1;
        summaryLines = 3;
        m_summaryLabelHeight = 50;
        summaryY = 27;
    } else {
        headlineLines = 2;
        summaryLines = 2;
        m_summaryLabelHeight = 40;
        summaryY = 42;
    }
    // A title that needs three or more lines is cut to 38 points, about two lines.
    m_headlineLabelHeight = std::min(measured.height, maximumHeadlineHeight);

    // The headline is shown again and the summary font reset, because a reused row may last have
    // held a user timeline.
    m_headlineLabel->setHidden(false);
    m_summaryLabel->setFont(Font::fontWithName("GeezaPro", 11));
    if (isUserTimeline(entry.get())) {
        m_headlineLabel->setHidden(true);
        m_summaryLabel->setFont(Font::boldSystemFont(14));
        m_summaryLabel->setTextColour(m_headlineLabel->textColour());
        summaryLines = 5;
        summaryY = 5;
        m_summaryLabelHeight = 70;
    }
    m_headlineLabel->setNumberOfLines(headlineLines);
    m_summaryLabel->setNumberOfLines(summaryLines);

    m_headlineLabel->setText(title);
    // The headline is as wide as the text measured, not as wide as the column.
    m_headlineLabel->setFrame({ indent + 10, 5, measured.width, m_headlineLabelHeight });
    if (auto& description = entry->formattedDescription()) {
        m_summaryLabel->setText(*description);
        m_summaryLabel->setFrame({ indent + 10, summaryY, width - 40, m_summaryLabelHeight });
    } else {
        // Only the text is cleared here; the frame stays as it was, which is zero after
        // prepareForReuse.
        m_summaryLabel->setText({});
    }
    if (hasThumbnail) {
        // The thumbnail layout replaces both widths: at width 320 and box 75, the labels start at
        // x 85 and are 200 wide, keeping the heights chosen above.
        double x = box + 10 + indent;
        double labelWidth = width - 40 - box - 5;
        Rect headline = m_headlineLabel->frame();
        m_headlineLabel->setFrame({ x, headline.y(), labelWidth, headline.height() });
        Rect summary = m_summaryLabel->frame();
        m_summaryLabel->setFrame({ x, summary.y(), labelWidth, summary.height() });
    }

    // A media link or a geo point gets the detail button; any other entry gets the plain
    // indicator.
    bool detail = entry->getMediaLink() != nullptr || entry->geoPoint() != nullptr;
    setAccessoryType(detail ? TableViewCellAccessoryType::DetailDisclosureButton : TableViewCellAccessoryType::DisclosureIndicator);
    view.setNeedsDisplay();
}

void VarietyTableCell::unHighlight()
{
    setSelected(false);
    m_varietyView->setHighlighted(false);
    restoreColours();
    m_varietyView->setPaintBackground(true);
    m_varietyView->setNeedsDisplay();
}

void VarietyTableCell::setHighlighted(bool highlighted, bool animated)
{
    TableViewCell::setHighlighted(highlighted, animated);
    if (highlighted) {
        m_headlineLabel->setTextColour(Colour::white());
        m_summaryLabel->setTextColour(Colour::white());
        m_varietyView->setHighlighted(true);
        m_varietyView->setPaintBackground(false);
        m_varietyView->setNeedsDisplay();
    } else if (m_varietyView->isHighlighted()) {
        m_varietyView->setHighlighted(false);
        restoreColours();
        m_varietyView->setPaintBackground(true);
        m_varietyView->setNeedsDisplay();
    }
}

void VarietyTableCell::prepareForReuse()
{
    TableViewCell::prepareForReuse();
    // Zeroed frames keep stale text from appearing at its old place before the next setup.
    m_headlineLabel->setFrame({});
    m_summaryLabel->setFrame({});
}

} // namespace kw
