/*
 * Builds and animates action sheets. create orders the titles as destructive, then others, then
 * cancel, and a button's index is its place in that list. showInView covers the window with the
 * sheet and adds a dimming layer. It puts a panel from buildPanel just below the bottom edge, then
 * slides it up. A tap, Escape or a direct call goes through dismissWithClickedButtonIndex. It
 * tells the delegate at once, then slides the panel down, and when the slide ends it removes the
 * sheet and sends did-dismiss. m_visible makes repeated shows and dismissals do nothing.
 */
#include "platform/ui/alerts/ActionSheet.h"

#include "platform/ui/alerts/AlertBoxView.h"
#include "platform/ui/alerts/AlertButton.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Window.h"

#include <cmath>

namespace kw {

namespace {

constexpr double margin = 10;
constexpr double spacing = 8;
// The cancel button stands apart from the choices.
constexpr double cancelGap = 16;

} // namespace

std::shared_ptr<ActionSheet> ActionSheet::create(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                                                 std::optional<std::string> cancelButtonTitle,
                                                 std::optional<std::string> destructiveButtonTitle,
                                                 std::vector<std::string> otherButtonTitles)
{
    // Made by make_shared so shared_from_this works later in showInView and buildPanel.
    auto sheet = std::make_shared<ActionSheet>();
    sheet->m_title = std::move(title);
    sheet->m_delegate = std::move(delegate);
    if (destructiveButtonTitle) {
        sheet->m_hasDestructiveButton = true;
        sheet->m_buttonTitles.push_back(std::move(*destructiveButtonTitle));
    }
    for (auto& other : otherButtonTitles)
        sheet->m_buttonTitles.push_back(std::move(other));
    if (cancelButtonTitle) {
        sheet->m_hasCancelButton = true;
        sheet->m_buttonTitles.push_back(std::move(*cancelButtonTitle));
    }
    return sheet;
}

ActionSheet::ActionSheet()
{
    setOpaque(false);
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
}

ActionSheet::~ActionSheet() = default;

int ActionSheet::addButtonWithTitle(std::string title)
{
    // New titles go before cancel so cancel stays last. Example: [Delete, Share, Cancel] plus
    // "Copy" gives [Delete, Share, Copy, Cancel] and returns 2. A sheet already showing keeps its
    // old panel until it is shown again.
    auto at = m_buttonTitles.end();
    if (m_hasCancelButton)
        --at;
    auto inserted = m_buttonTitles.insert(at, std::move(title));
    return int(inserted - m_buttonTitles.begin());
}

std::string ActionSheet::buttonTitleAtIndex(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return {};
    return m_buttonTitles[std::size_t(index)];
}

int ActionSheet::firstOtherButtonIndex() const
{
    // The other buttons run from after the destructive one up to the cancel one. Example: only
    // destructive and cancel gives first 1 and end 1, so -1.
    int first = m_hasDestructiveButton ? 1 : 0;
    int end = m_hasCancelButton ? numberOfButtons() - 1 : numberOfButtons();
    return first < end ? first : -1;
}

std::shared_ptr<View> ActionSheet::buttonAtIndex(int index) const
{
    // m_buttons is filled only by buildPanel, so before the first show every index gives null.
    if (index < 0 || std::size_t(index) >= m_buttons.size())
        return nullptr;
    return m_buttons[std::size_t(index)];
}

double ActionSheet::buildPanel(double width)
{
    // Made at its width before the buttons go in, so their autoresizing starts from it.
    m_panel = std::make_shared<View>(Rect{0, 0, width, 0});
    m_panel->setBackgroundColour(Colour::rgb255(226, 229, 234));
    m_panel->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    // Rebuilt on each show, so buttons from an earlier panel are dropped.
    m_buttons.clear();

    double inner = width - 2 * margin;
    double y = margin;
    // An empty title is treated as no title.
    if (m_title && !m_title->empty()) {
        auto label = std::make_shared<Label>();
        label->setFont(Font::systemFont(14));
        label->setTextColour(Colour::white(0.35));
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        label->setTextAlignment(TextAlignment::Center);
        label->setText(*m_title);
        // The label wraps to the inner width, and its height comes from that wrap. It gets 2 extra
        // points above it.
        double height = label->sizeThatFits({inner, 0}).height;
        label->setFrame({margin, y + 2, inner, height});
        label->setAutoresizingMask(AutoresizingFlexibleWidth);
        m_panel->addSubview(label);
        y += height + 2 + margin;
    }
    // Buttons hold the sheet weakly, so the sheet → panel → button → closure chain does not keep
    // the sheet alive.
    std::weak_ptr<ActionSheet> weakSheet = std::static_pointer_cast<ActionSheet>(shared_from_this());
    for (int index = 0; index < numberOfButtons(); ++index) {
        AlertButtonStyle style = AlertButtonStyle::Plain;
        if (index == cancelButtonIndex()) {
            style = AlertButtonStyle::Cancel;
            // The normal spacing has already been added, so only the difference is added to make a
            // 16-point gap. A cancel button that is the only button gets no gap.
            if (index > 0)
                y += cancelGap - spacing;
        } else if (index == destructiveButtonIndex()) {
            style = AlertButtonStyle::Destructive;
        }
        auto button = std::make_shared<AlertButton>(m_buttonTitles[std::size_t(index)], style, [weakSheet, index] {
            if (auto sheet = weakSheet.lock())
                sheet->dismissWithClickedButtonIndex(index, true);
        });
        button->setFrame({margin, y, inner, AlertButton::height});
        button->setAutoresizingMask(AutoresizingFlexibleWidth);
        m_panel->addSubview(button);
        m_buttons.push_back(button);
        y += AlertButton::height + spacing;
    }
    // Drops the spacing after the last button and adds the bottom margin plus 2. Example: no title
    // and two buttons of height H: y starts at 10, reaches 18+H, becomes 26+H at cancel and 34+2H
    // after it, so the height is 38+2H.
    return y - spacing + margin + 2;
}

void ActionSheet::showInView(View& view)
{
    if (m_visible)
        return;
    Window* window = view.window();
    // Falls back to the key window. With no window at all nothing is shown and m_visible stays
    // false.
    if (!window)
        window = Application::shared().keyWindow().get();
    if (!window)
        return;
    m_visible = true;
    setUserInteractionEnabled(true);
    Rect area = window->bounds();
    setFrame(area);
    // Iterates over a copy, because removing a subview changes the list. This clears the dim and
    // panel of an earlier show.
    for (auto subview : std::vector<std::shared_ptr<View>>(subviews()))
        subview->removeFromSuperview();

    m_dim = std::make_shared<View>(Rect{0, 0, area.width(), area.height()});
    m_dim->setBackgroundColour(Colour::black());
    m_dim->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The dim takes no touches. The sheet under it swallows them through its empty touch handlers.
    m_dim->setUserInteractionEnabled(false);
    m_dim->setAlpha(0);
    addSubview(m_dim);

    double height = buildPanel(area.width());
    // The panel starts just below the bottom edge and slides up to rest on it.
    m_panel->setFrame({0, area.height(), area.width(), height});
    addSubview(m_panel);
    // From here the window holds the sheet.
    window->addSubview(shared_from_this());

    Animation::animate({"showActionSheet", animationDuration, 0, AnimationCurve::EaseInOut, false}, [this, area, height] {
        m_dim->setAlpha(AlertBoxView::dimAlpha);
        m_panel->setFrame({0, area.height() - height, area.width(), height});
    });
}

void ActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    if (!m_visible)
        return;
    m_visible = false;
    // Touches are turned off at once so nothing on the panel reacts while it slides away.
    setUserInteractionEnabled(false);
    // The window may hold the last reference; keep the sheet until it has gone and told.
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    // The delegate hears of the click before the slide, and of the dismissal only after it.
    if (auto delegate = m_delegate.lock())
        delegate->clickedButtonAtIndex(*this, buttonIndex);
    Rect area = bounds();
    double height = m_panel->frame().height();
    Animation::animateIf(
        animated, {"dismissActionSheet", animationDuration, 0, AnimationCurve::EaseInOut, true},
        [this, area, height] {
            m_dim->setAlpha(0);
            m_panel->setFrame({0, area.height(), area.width(), height});
        },
        [self, buttonIndex](bool) {
            // Shown again while sliding away: stay.
            if (self->m_visible)
                return;
            self->removeFromSuperview();
            if (auto delegate = self->m_delegate.lock())
                delegate->didDismissWithButtonIndex(*self, buttonIndex);
        });
}

bool ActionSheet::performCommand(KeyCommand command)
{
    // Always returns true, so every key command stops at the sheet. Escape does nothing when there
    // is no cancel button.
    if (command == KeyCommand::Cancel && m_visible && cancelButtonIndex() >= 0)
        dismissWithClickedButtonIndex(cancelButtonIndex(), true);
    return true;
}

} // namespace kw
