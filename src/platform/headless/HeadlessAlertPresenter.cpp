#include "platform/headless/HeadlessAlertPresenter.h"

#include "platform/ui/AlertBoxView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace kw {

HeadlessAlertPresenter::HeadlessAlertPresenter() = default;

HeadlessAlertPresenter::~HeadlessAlertPresenter() = default;

void HeadlessAlertPresenter::present(const std::shared_ptr<AlertView>& alert)
{
    m_shown.push_back(alert);
    m_visible.push_back(alert);
    if (const auto& window = Application::shared().keyWindow()) {
        auto box = std::make_shared<AlertBoxView>(alert, window->bounds());
        box->showInView(*window);
        m_boxes[alert.get()] = box;
    }
}

void HeadlessAlertPresenter::dismiss(const std::shared_ptr<AlertView>& alert)
{
    std::erase(m_visible, alert);
    auto found = m_boxes.find(alert.get());
    if (found == m_boxes.end())
        return;
    auto box = found->second.lock();
    m_boxes.erase(found);
    if (box)
        box->dismiss();
}

std::shared_ptr<AlertBoxView> HeadlessAlertPresenter::boxFor(const std::shared_ptr<AlertView>& alert) const
{
    auto found = m_boxes.find(alert.get());
    return found == m_boxes.end() ? nullptr : found->second.lock();
}

void HeadlessAlertPresenter::clear()
{
    for (auto& [alert, weakBox] : m_boxes) {
        if (auto box = weakBox.lock())
            box->removeFromSuperview();
    }
    m_boxes.clear();
    m_shown.clear();
    m_visible.clear();
}

} // namespace kw
