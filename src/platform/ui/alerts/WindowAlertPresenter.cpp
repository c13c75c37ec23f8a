/*
 * Keeps each presented alert alive in a map from its address to the alert and a weak handle on its
 * box. A presented alert's box goes into the key window, or the alert is queued while no window is
 * key. keyWindowChanged drains the queue and moves boxes from other windows into the new key
 * window. dismiss drops the alert from both places before fading its box out.
 */
#include "platform/ui/alerts/WindowAlertPresenter.h"

#include "platform/ui/alerts/AlertBoxView.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Window.h"

namespace kw {

WindowAlertPresenter::WindowAlertPresenter() = default;

WindowAlertPresenter::~WindowAlertPresenter() = default;

void WindowAlertPresenter::present(const std::shared_ptr<AlertView>& alert)
{
    const auto& window = Application::shared().keyWindow();
    if (!window) {
        m_waiting.push_back(alert);
        return;
    }
    auto box = std::make_shared<AlertBoxView>(alert, window->bounds());
    box->showInView(*window);
    m_boxes[alert.get()] = { alert, box };
}

void WindowAlertPresenter::keyWindowChanged()
{
    const auto& window = Application::shared().keyWindow();
    if (!window)
        return;
    // Alerts belong to the window the person looks at: those that waited for any window, and those
    // showing in another window, show in this one.
    auto alerts = std::move(m_waiting);
    // A moved-from vector is valid but unspecified; clearing makes it surely empty.
    m_waiting.clear();
    for (auto it = m_boxes.begin(); it != m_boxes.end();) {
        auto box = it->second.box.lock();
        auto alert = it->second.alert;
        // Boxes already in the key window stay put. An entry whose box is gone also stays, so its
        // alert is still held until dismissed.
        if (!box || box->superview() == window.get()) {
            ++it;
            continue;
        }
        box->removeFromSuperview();
        alerts.push_back(alert);
        it = m_boxes.erase(it);
    }
    for (auto& alert : alerts) {
        // The qualified call runs this class's present even where a subclass overrides it.
        if (alert->isVisible())
            WindowAlertPresenter::present(alert);
    }
}

void WindowAlertPresenter::dismiss(const std::shared_ptr<AlertView>& alert)
{
    std::erase(m_waiting, alert);
    auto found = m_boxes.find(alert.get());
    if (found == m_boxes.end())
        return;
    auto box = found->second.box.lock();
    // The entry goes before the fade starts, so boxFor reports nothing for an alert that is
    // leaving.
    m_boxes.erase(found);
    if (box)
        box->dismiss();
}

std::shared_ptr<AlertBoxView> WindowAlertPresenter::boxFor(const std::shared_ptr<AlertView>& alert) const
{
    auto found = m_boxes.find(alert.get());
    return found == m_boxes.end() ? nullptr : found->second.box.lock();
}

void WindowAlertPresenter::removeAllBoxes()
{
    m_waiting.clear();
    for (auto& [alert, shown] : m_boxes) {
        if (auto box = shown.box.lock())
            box->removeFromSuperview();
    }
    m_boxes.clear();
}

} // namespace kw
