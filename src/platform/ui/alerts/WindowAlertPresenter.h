#pragma once

#include "platform/ui/alerts/AlertView.h"

#include <map>
#include <memory>
#include <vector>

namespace kw {

class AlertBoxView;

// Shows each alert as a box drawn in the key window, over everything, until it is dismissed: the
// desktop's alerts, and the headless backend's, so pictures of the screen include them and taps
// reach their buttons. An alert presented before there is a key window (one shown while the app
// builds its first screen) waits, and shows as soon as a window becomes key; one showing in a
// window that stops being key moves to the new key window.
class WindowAlertPresenter : public AlertPresenter {
public:
    WindowAlertPresenter();
    ~WindowAlertPresenter() override;

    void present(const std::shared_ptr<AlertView>& alert) override;
    void dismiss(const std::shared_ptr<AlertView>& alert) override;
    void keyWindowChanged() override;

    // The box an alert shows in, while it is in a window.
    std::shared_ptr<AlertBoxView> boxFor(const std::shared_ptr<AlertView>& alert) const;

protected:
    // Takes every box out of its window at once, without the dismissal's animation.
    void removeAllBoxes();

private:
    // An alert shown is kept until it is dismissed: whoever showed it may have let it go (an
    // alert shown and forgotten), and its buttons reach it only weakly. The window owns the boxes.
    struct Shown {
        std::shared_ptr<AlertView> alert;
        std::weak_ptr<AlertBoxView> box;
    };
    std::map<const AlertView*, Shown> m_boxes;
    // Presented while no window was key, in the order they came.
    std::vector<std::shared_ptr<AlertView>> m_waiting;
};

} // namespace kw
