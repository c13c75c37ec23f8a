#include "platform/headless/HeadlessAlertPresenter.h"

#include <algorithm>

namespace kw {

void HeadlessAlertPresenter::present(const std::shared_ptr<AlertView>& alert)
{
    m_shown.push_back(alert);
    m_visible.push_back(alert);
}

void HeadlessAlertPresenter::dismiss(const std::shared_ptr<AlertView>& alert)
{
    std::erase(m_visible, alert);
}

void HeadlessAlertPresenter::clear()
{
    m_shown.clear();
    m_visible.clear();
}

} // namespace kw
