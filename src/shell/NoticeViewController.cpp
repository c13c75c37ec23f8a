/*
 * Builds a white screen holding one centred, word-wrapped message label. The label fills the view
 * less a margin of 20 on each side and stretches with it. The message is fixed at construction,
 * and the title is set only when one is given.
 */
#include "shell/NoticeViewController.h"

#include "platform/foundation/Format.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/View.h"
#include "platform/ui/drawing/Font.h"

namespace kw {

NoticeViewController::NoticeViewController(std::string message, std::optional<std::string> title)
    : m_message(std::move(message))
{
    if (title)
        setTitle(std::move(title));
}

NoticeViewController::~NoticeViewController() = default;

std::string NoticeViewController::moduleUnavailableMessage(const std::string& type)
{
    return stringWithFormat("This module type (%@) is not available in this version of the app.", type);
}

void NoticeViewController::viewDidLoad()
{
    auto& root = view();
    root->setBackgroundColour(Colour::white());
    Rect bounds = root->bounds();
    // Example: a 320 x 480 view gives the label the frame 20, 20, 280, 440.
    m_label = std::make_shared<Label>(Rect {20, 20, bounds.width() - 40, bounds.height() - 40});
    m_label->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    m_label->setNumberOfLines(0);
    m_label->setLineBreakMode(LineBreakMode::WordWrap);
    m_label->setTextAlignment(TextAlignment::Center);
    m_label->setFont(Font::systemFont(17));
    m_label->setTextColour(Colour::darkGray());
    m_label->setText(m_message);
    root->addSubview(m_label);
}

bool NoticeViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation) const
{
    // Every orientation is accepted, and the autoresizing mask keeps the label filling the view
    // after a turn.
    return true;
}

} // namespace kw
