#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/Window.h"

#include <memory>

namespace kw {

class View;

// The app's window. Every event passes through it before normal dispatch; touches inside the
// watched web view (the entry screen's page) become app-wide notifications on the default
// centre: "ZoomIn" / "ZoomOut" (two fingers moved apart or together by more than 20 points;
// the change as a double), "SwipeRight" / "SwipeLeft" (a quick horizontal swipe), "SingleTap"
// (where, as a Point in the page), and "AutoHideNavBar" half a second after any other touch ended. Fingers lifting from a pinch
// are neither swipes nor taps.
class SnoopWindow : public Window {
public:
    explicit SnoopWindow(const Rect& frame);
    ~SnoopWindow() override;

    static constexpr const char* zoomInNotification = "ZoomIn";
    static constexpr const char* zoomOutNotification = "ZoomOut";
    static constexpr const char* swipeRightNotification = "SwipeRight";
    static constexpr const char* swipeLeftNotification = "SwipeLeft";
    static constexpr const char* singleTapNotification = "SingleTap";
    static constexpr const char* autoHideNavBarNotification = "AutoHideNavBar";

    // The watched web view; not owned.
    std::shared_ptr<View> webView() const { return m_webView.lock(); }
    void setWebView(std::weak_ptr<View> view) { m_webView = std::move(view); }

    void sendEvent(const Event& event) override;
    // The desktop shows clicks, drags and wheel turns over the page here (the page keeps them):
    // the same rules apply.
    void observeEvent(const Event& event) override;
    // Posts "AutoHideNavBar".
    void delayedAutoHide();

private:
    // The gesture rules, for an event with a touch in the watched view.
    void watchTouches(const Event& event, const View& watched);

    std::weak_ptr<View> m_webView;
    Point m_start1 {-1, -1};
    Point m_start2 {-1, -1};
    Point m_previous1 {-1, -1};
    Point m_previous2 {-1, -1};
    double m_startTime = 0;
    Timer m_autoHide;
};

} // namespace kw
