/*
 * Builds the download strip, a dark translucent toolbar backdrop with a bold centred label and a
 * progress bar over it, and places both from the strip's size and the window's orientation on each
 * layout.
 */
#include "screens/common/ProgressBarView.h"

#include "platform/ui/containers/Toolbar.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/ProgressView.h"
#include "platform/ui/core/Orientation.h"
#include "platform/ui/core/Window.h"

namespace kw {

ProgressBarView::ProgressBarView(const Rect& frame)
    : View(frame)
    , m_backdrop(std::make_shared<Toolbar>())
    , m_dataLabel(std::make_shared<Label>())
    , m_progressView(std::make_shared<ProgressView>(ProgressViewStyle::Default))
{
    setHidden(true);
    setBackgroundColour(Colour::clear());

    m_dataLabel->setText("Downloading...");
    m_dataLabel->setTextAlignment(TextAlignment::Center);
    m_dataLabel->setFont(Font::boldSystemFont(15));
    m_dataLabel->setTextColour(Colour::white());
    m_dataLabel->setBackgroundColour(Colour::clear());

    m_backdrop->setTintColour(Colour::darkText());
    m_backdrop->setAlpha(0.8);
    m_backdrop->setTranslucent(true);

    // The backdrop goes in first so the label and the bar draw over it.
    addSubview(m_backdrop);
    addSubview(m_dataLabel);
    addSubview(m_progressView);
}

void ProgressBarView::layoutSubviews()
{
    double width = bounds().width();
    double height = bounds().height();
    // The text and the bar sit further right with the device on its side, where the strip is wider.
    bool landscape = window() && isLandscape(window()->orientation());
    double labelX = landscape ? 115 : 75;
    double barX = landscape ? 90 : 50;
    // Both sit around the vertical middle: for a 320 by 44 portrait strip the label is at (75, 2),
    // 170 wide, and the bar at (50, 27), 220 wide.
    m_dataLabel->setFrame({labelX, height / 2 - 20, width / 2 + 10, 20});
    m_progressView->setFrame({barX, height / 2 + 5, width / 2 + 60, 20});
    m_backdrop->setFrame({0, 0, width, height});
}

void ProgressBarView::drawRect(GraphicsContext& context, const Rect&)
{
    // A 2-point black line centred on y = 1 marks the strip's top edge.
    context.drawLine({0, 1}, {bounds().width(), 1}, Colour::black(), 2);
}

} // namespace kw
