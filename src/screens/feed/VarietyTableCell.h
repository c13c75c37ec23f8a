#pragma once

#include "platform/ui/lists/TableViewCell.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

class Entry;
class Label;
class VarietyView;

// A feed row: the entry's title (bold 15, one or two lines) and summary (two, three or five lines)
// over a VarietyView that draws the background, the thumbnail and the date. The layout follows
// the measured title: a title on one line leaves room for a three-line summary. Search results
// get a smaller thumbnail box; a user's own timeline shows its text as a bold five-line block with
// no title. A finger on the row turns both labels white over the selection colour.
class VarietyTableCell : public TableViewCell {
public:
    VarietyTableCell(TableViewCellStyle style, std::optional<Colour> titleColor, std::optional<Colour> descColor,
                     std::string reuseIdentifier);
    ~VarietyTableCell() override;

    static constexpr double oneLineTitleHeight = 25;
    static constexpr double maximumHeadlineHeight = 38;

    const std::shared_ptr<VarietyView>& varietyView() const { return m_varietyView; }
    const std::shared_ptr<Label>& headlineLabel() const { return m_headlineLabel; }
    const std::shared_ptr<Label>& summaryLabel() const { return m_summaryLabel; }
    double headlineLabelHeight() const { return m_headlineLabelHeight; }
    double summaryLabelHeight() const { return m_summaryLabelHeight; }

    // Lays the row out for the entry, `editing` being the list's editing state (a 35-point indent).
    void setupCellWithEntry(const std::shared_ptr<Entry>& entry, bool editing);
    // Back to the row's own look after a finger left it.
    void unHighlight();
    // Both labels' frames to zero.
    void prepareForReuse() override;
    // The list lights the row up under a finger and takes the light off when the finger scrolls
    // or lifts: the labels and the background follow.
    using TableViewCell::setHighlighted;
    void setHighlighted(bool highlighted, bool animated) override;

private:
    void restoreColours();

    std::shared_ptr<VarietyView> m_varietyView;
    std::shared_ptr<Label> m_headlineLabel;
    std::shared_ptr<Label> m_summaryLabel;
    double m_headlineLabelHeight = 0;
    double m_summaryLabelHeight = 0;
};

} // namespace kw
