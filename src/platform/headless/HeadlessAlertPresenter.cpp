/*
 * Keeps two lists beside the window presenter: every alert ever presented, in order and duplicates
 * included, and those presented and not yet dismissed. clear() empties both and removes every box.
 */
#include "platform/headless/HeadlessAlertPresenter.h"

#include <algorithm>

namespace kw {

HeadlessAlertPresenter::HeadlessAlertPresenter() = default;

HeadlessAlertPresenter::~HeadlessAlertPresenter() = default;

void HeadlessAlertPresenter::present(const std::shared_ptr<AlertView>& alert)
{
    m_shown.push_back(alert);
    m_visible.push_back(alert);
    WindowAlertPresenter::present(alert);
}

void HeadlessAlertPresenter::dismiss(const std::shared_ptr<AlertView>& alert)
{
    // std::erase drops every equal pointer, so an alert presented twice leaves visible() after one
    // dismiss, while shown() keeps both entries.
    std::erase(m_visible, alert);
    WindowAlertPresenter::dismiss(alert);
}

void HeadlessAlertPresenter::clear()
{
    removeAllBoxes();
    m_shown.clear();
    m_visible.clear();
}

} // namespace kw
