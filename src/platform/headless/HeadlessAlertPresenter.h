#pragma once

#include "platform/ui/AlertView.h"

#include <map>
#include <memory>
#include <vector>

namespace kw {

class AlertBoxView;

// Records every alert shown, in order, and keeps the visible ones so a test can read their texts
// and tap a button (AlertView::dismissWithClickedButtonIndex). When there is a key window the
// alert also shows in it, drawn as on the desktop, so pictures of the screen include it and taps
// reach its buttons.
class HeadlessAlertPresenter final : public AlertPresenter {
public:
    HeadlessAlertPresenter();
    ~HeadlessAlertPresenter() override;

    void present(const std::shared_ptr<AlertView>& alert) override;
    void dismiss(const std::shared_ptr<AlertView>& alert) override;

    const std::vector<std::shared_ptr<AlertView>>& shown() const { return m_shown; }
    const std::vector<std::shared_ptr<AlertView>>& visible() const { return m_visible; }
    // The box an alert shows in, while it is in a window.
    std::shared_ptr<AlertBoxView> boxFor(const std::shared_ptr<AlertView>& alert) const;
    void clear();

private:
    std::vector<std::shared_ptr<AlertView>> m_shown;
    std::vector<std::shared_ptr<AlertView>> m_visible;
    // The window owns the boxes; a box outlives neither it nor its alert here.
    std::map<const AlertView*, std::weak_ptr<AlertBoxView>> m_boxes;
};

} // namespace kw
