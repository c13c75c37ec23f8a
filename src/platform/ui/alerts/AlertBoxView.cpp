/*
 * The on-screen part of an alert: a full-window dimmed view holding a rounded box with optional
 * title and message labels and one button per alert button title. Each button holds the alert
 * weakly and reports its index to the alert's dismissWithClickedButtonIndex. layoutSubviews fits
 * the box to its content and centres it. showInView adds the view, lays it out, and pops the box
 * in from 115% scale while fading in. dismiss fades the view out, then removes it.
 */
#include "platform/ui/alerts/AlertBoxView.h"

#include "platform/ui/alerts/AlertButton.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Animation.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

constexpr double padding = 14;
constexpr double spacing = 8;
constexpr double buttonHeight = 42;

} // namespace

AlertBoxView::AlertBoxView(const std::shared_ptr<AlertView>& alert, const Rect& area)
    : View(area)
    , m_alert(alert)
{
    setOpaque(false);
    // The view's own background is the dim, so it fades in and out with the view's alpha.
    setBackgroundColour(Colour::black().withAlpha(dimAlpha));
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);

    m_box = std::make_shared<View>();
    m_box->setBackgroundColour(Colour::white(0.97));
    m_box->setCornerRadius(10);
    m_box->setOpaque(false);
    addSubview(m_box);

    // An empty title or message is left out, like a missing one.
    if (alert->title() && !alert->title()->empty()) {
        m_titleLabel = std::make_shared<Label>();
        m_titleLabel->setFont(Font::boldSystemFont(17));
        m_titleLabel->setNumberOfLines(0);
        m_titleLabel->setLineBreakMode(LineBreakMode::WordWrap);
        m_titleLabel->setTextAlignment(TextAlignment::Center);
        m_titleLabel->setText(*alert->title());
        m_box->addSubview(m_titleLabel);
    }
    if (alert->message() && !alert->message()->empty()) {
        m_messageLabel = std::make_shared<Label>();
        m_messageLabel->setFont(Font::systemFont(15));
        m_messageLabel->setTextColour(Colour::white(0.2));
        m_messageLabel->setNumberOfLines(0);
        m_messageLabel->setLineBreakMode(LineBreakMode::WordWrap);
        m_messageLabel->setTextAlignment(TextAlignment::Center);
        m_messageLabel->setText(*alert->message());
        m_box->addSubview(m_messageLabel);
    }

    const auto& titles = alert->buttonTitles();
    // A weak reference, so the box → button → closure chain does not keep the alert alive.
    std::weak_ptr<AlertView> weakAlert = alert;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        int index = int(i);
        // The cancel index gets the cancel style and every other button gets the default style.
        bool cancel = index == alert->cancelButtonIndex();
        auto button = std::make_shared<AlertButton>(titles[i], cancel ? AlertButtonStyle::Cancel : AlertButtonStyle::Default,
                                                    [weakAlert, index] {
                                                        if (auto target = weakAlert.lock())
                                                            target->dismissWithClickedButtonIndex(index);
                                                    });
        m_box->addSubview(button);
        m_buttons.push_back(button);
    }
}

AlertBoxView::~AlertBoxView() = default;

std::shared_ptr<View> AlertBoxView::buttonAtIndex(int index) const
{
    if (index < 0 || std::size_t(index) >= m_buttons.size())
        return nullptr;
    return m_buttons[std::size_t(index)];
}

void AlertBoxView::layoutSubviews()
{
    // The box is boxWidth wide but leaves at least 10 points on each side of a narrow view.
    double width = std::min(boxWidth, bounds().width() - 20);
    double inner = width - 2 * padding;
    double y = padding + 4;
    if (m_titleLabel) {
        double height = m_titleLabel->sizeThatFits({inner, 0}).height;
        m_titleLabel->setFrame({padding, y, inner, height});
        y += height + 6;
    }
    // The message takes what room the screen leaves; a very long one is cut.
    double buttonsHeight = 0;
    // Exactly two buttons share one row; any other count is stacked.
    bool sideBySide = m_buttons.size() == 2;
    if (sideBySide)
        buttonsHeight = buttonHeight;
    else if (!m_buttons.empty())
        buttonsHeight = double(m_buttons.size()) * buttonHeight + double(m_buttons.size() - 1) * spacing;
    if (m_messageLabel) {
        // Example: bounds height 480, y = 40 after the title, and three stacked buttons (3×42 +
        // 2×8 = 142) give 480 − 20 − 40 − 142 − 28 = 250 points, so a taller message is cut to
        // 250. std::max keeps a negative room from giving a negative height.
        double room = bounds().height() - 20 - y - buttonsHeight - 2 * padding;
        double height = std::min(m_messageLabel->sizeThatFits({inner, 0}).height, std::max(0.0, room));
        m_messageLabel->setFrame({padding, y, inner, height});
        y += height + 4;
    }
    y += padding - 4;
    if (sideBySide) {
        // The half width is floored and the second button is placed flush right, so the gap is at
        // least spacing. Example: inner 243 gives halves of 117 and a 9-point gap.
        double half = std::floor((inner - spacing) / 2);
        m_buttons[0]->setFrame({padding, y, half, buttonHeight});
        m_buttons[1]->setFrame({padding + inner - half, y, half, buttonHeight});
        y += buttonHeight + padding;
    } else if (!m_buttons.empty()) {
        // Stacked, the way out goes last, at the bottom.
        auto alert = m_alert.lock();
        // With the alert gone there is no cancel index, so buttons stack in index order. Side by
        // side they always keep index order.
        int cancel = alert ? alert->cancelButtonIndex() : -1;
        std::vector<std::shared_ptr<AlertButton>> order;
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            if (int(i) != cancel)
                order.push_back(m_buttons[i]);
        }
        if (cancel >= 0 && std::size_t(cancel) < m_buttons.size())
            order.push_back(m_buttons[std::size_t(cancel)]);
        for (const auto& button : order) {
            button->setFrame({padding, y, inner, buttonHeight});
            y += buttonHeight + spacing;
        }
        y += padding - spacing;
    } else {
        y += padding - 4;
    }
    // The final y is the box's height. The box is centred in the view with its origin floored to
    // whole points.
    Rect frame{std::floor((bounds().width() - width) / 2), std::floor((bounds().height() - y) / 2), width, y};
    // The box may be popping in; size it without disturbing its scale.
    m_box->setBounds({0, 0, frame.width(), frame.height()});
    m_box->setCenter(frame.center());
}

void AlertBoxView::showInView(View& window)
{
    setFrame(window.bounds());
    window.addSubview(shared_from_this());
    // Laid out before the scale is applied, so the box starts at its final size.
    layoutIfNeeded();
    setAlpha(0);
    m_box->setTransform(AffineTransform::scale(1.15, 1.15));
    Animation::animate({"showAlert", 0.2, 0, AnimationCurve::EaseOut, false}, [this] {
        setAlpha(1);
        m_box->setTransform({});
    });
}

void AlertBoxView::dismiss(bool animated)
{
    // A second dismiss is ignored. Touches stop at once so no button fires during the fade.
    if (m_dismissing)
        return;
    m_dismissing = true;
    setUserInteractionEnabled(false);
    // The completion holds the view until it has been removed.
    auto self = shared_from_this();
    Animation::animateIf(animated, {"dismissAlert", 0.2, 0, AnimationCurve::EaseIn, false}, [this] { setAlpha(0); },
                         [self](bool) { self->removeFromSuperview(); });
}

bool AlertBoxView::performCommand(KeyCommand command)
{
    auto alert = m_alert.lock();
    // Always returns true, so keys do not reach the screen under the alert. Escape acts only when
    // there is a cancel button and no dismissal has started.
    if (command == KeyCommand::Cancel && alert && !m_dismissing && alert->cancelButtonIndex() >= 0)
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
    return true;
}

} // namespace kw
