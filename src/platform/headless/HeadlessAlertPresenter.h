#pragma once

#include "platform/ui/AlertView.h"

#include <memory>
#include <vector>

namespace kw {

// Records every alert shown, in order, and keeps the visible ones so a test can read their texts
// and tap a button (AlertView::dismissWithClickedButtonIndex).
class HeadlessAlertPresenter final : public AlertPresenter {
public:
    void present(const std::shared_ptr<AlertView>& alert) override;
    void dismiss(const std::shared_ptr<AlertView>& alert) override;

    const std::vector<std::shared_ptr<AlertView>>& shown() const { return m_shown; }
    const std::vector<std::shared_ptr<AlertView>>& visible() const { return m_visible; }
    void clear();

private:
    std::vector<std::shared_ptr<AlertView>> m_shown;
    std::vector<std::shared_ptr<AlertView>> m_visible;
};

} // namespace kw
