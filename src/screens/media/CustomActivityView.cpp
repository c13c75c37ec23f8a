/*
 * Shows a dark, rounded, semi-transparent box holding a spinning indicator and a title, laid out
 * from its own bounds.
 */
#include "screens/media/CustomActivityView.h"

#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Label.h"

#include <cmath>

namespace kw {

CustomActivityView::CustomActivityView(const std::string& title)
    : m_indicator(std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White))
    , m_label(std::make_shared<Label>())
{
    m_indicator->startAnimating();
    addSubview(m_indicator);

    m_label->setText(title);
    m_label->setTextColour(Colour::white());
    m_label->setBackgroundColour(Colour::clear());
    // A long title shrinks to fit the label rather than being cut.
    m_label->setAdjustsFontSizeToFitWidth(true);
    addSubview(m_label);

    setBackgroundColour(Colour::black());
    setAlpha(0.8);
    setCornerRadius(12);
    setClipsToBounds(true);
}

void CustomActivityView::layoutSubviews()
{
    double width = bounds().width();
    double height = bounds().height();
    m_indicator->setFrame({width / 2 - 10, height / 2 - 10, 25, 25});
    // The label is 20 points narrower than the box, on whole points: a 150-point box gives a label
    // 130 wide at x 10.
    double labelWidth = std::trunc(width - 20);
    m_label->setFrame({std::trunc((width - labelWidth) / 2), 10, labelWidth, 30});
}

} // namespace kw
