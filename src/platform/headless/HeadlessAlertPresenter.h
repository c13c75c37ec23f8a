#pragma once

#include "platform/ui/alerts/WindowAlertPresenter.h"

#include <memory>
#include <vector>

namespace kw {

// Records every alert shown, in order, and keeps the visible ones so a test can read their texts
// and tap a button (AlertView::dismissWithClickedButtonIndex). When there is a key window the
// alert also shows in it, drawn as on the desktop, so pictures of the screen include it and taps
// reach its buttons.
class HeadlessAlertPresenter final : public WindowAlertPresenter {
public:
    HeadlessAlertPresenter();
    ~HeadlessAlertPresenter() override;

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
