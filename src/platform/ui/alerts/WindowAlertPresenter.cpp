#include "platform/ui/alerts/WindowAlertPresenter.h"

#include "platform/ui/alerts/AlertBoxView.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Window.h"

namespace kw {

WindowAlertPresenter::WindowAlertPresenter() = default;

WindowAlertPresenter::~WindowAlertPresenter() = default;

void WindowAlertPresenter::present(const std::shared_ptr<AlertView>& alert)
{
    if (const auto& window = Application::shared().keyWindow()) {
        auto box = std::make_shared<AlertBoxView>(alert, window->bounds());
        box->showInView(*window);
        m_boxes[alert.get()] = box;
    }
}

void WindowAlertPresenter::dismiss(const std::shared_ptr<AlertView>& alert)
{
    auto found = m_boxes.find(alert.get());
    if (found == m_boxes.end())
        return;
    auto box = found->second.lock();
    m_boxes.erase(found);
    if (box)
        box->dismiss();
}

std::shared_ptr<AlertBoxView> WindowAlertPresenter::boxFor(const std::shared_ptr<AlertView>& alert) const
{
    auto found = m_boxes.find(alert.get());
    return found == m_boxes.end() ? nullptr : found->second.lock();
}

void WindowAlertPresenter::removeAllBoxes()
{
    for (auto& [alert, weakBox] : m_boxes) {
        if (auto box = weakBox.lock())
            box->removeFromSuperview();
    }
    m_boxes.clear();
}

} // namespace kw
