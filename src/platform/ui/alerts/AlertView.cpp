/*
 * Builds alerts and moves them on and off the screen through the current platform's alert
 * presenter. A visible flag makes a second show or a second dismissal do nothing, so the presenter
 * never gets one alert twice. Dismissal tells the delegate only after the presenter has taken the
 * alert down.
 */
#include "platform/ui/alerts/AlertView.h"

#include "platform/Platform.h"

namespace kw {

std::shared_ptr<AlertView> AlertView::create(std::optional<std::string> title, std::optional<std::string> message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles)
{
    std::shared_ptr<AlertView> alert(new AlertView);
    alert->m_title = std::move(title);
    alert->m_message = std::move(message);
    alert->m_delegate = std::move(delegate);
    // The cancel title goes in first, so it gets index 0, which cancelButtonIndex reports; without
    // one, the first other title is index 0.
    if (cancelButtonTitle) {
        alert->m_hasCancelButton = true;
        alert->m_buttonTitles.push_back(std::move(*cancelButtonTitle));
    }
    for (auto& other : otherButtonTitles)
        alert->m_buttonTitles.push_back(std::move(other));
    return alert;
}

void AlertView::show()
{
    if (m_visible)
        return;
    m_visible = true;
    Platform::current()->alertPresenter()->present(shared_from_this());
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex)
{
    if (!m_visible)
        return;
    m_visible = false;
    // The presenter may hold the last reference; keep this alive until the delegate has been told.
    auto self = shared_from_this();
    Platform::current()->alertPresenter()->dismiss(self);
    // The delegate is locked again for each call, so a delegate released during the first call is
    // not told the second.
    if (auto delegate = m_delegate.lock())
        delegate->clickedButtonAtIndex(*this, buttonIndex);
    if (auto delegate = m_delegate.lock())
        delegate->didDismissWithButtonIndex(*this, buttonIndex);
}

} // namespace kw
