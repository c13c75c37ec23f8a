#pragma once

#include "platform/ui/core/View.h"

#include <memory>

namespace kw {

class ActivityIndicatorView;
class ImageView;
class Label;

// The header above a list's content that tells the user to pull, to release, that the list is
// loading or that there is no network, with the time of the last update. Its frame sits above
// the content (y = -height), so it shows when the list is pulled down; everything in it is laid
// out from its bottom edge.
class RefreshTableHeaderView : public View {
public:
    enum Status {
        ReleaseToRefresh = 0,
        PullToRefresh = 1,
        Loading = 2,
        NoNetwork = 3,
    };
    static constexpr const char* lastRefreshKey = "RefreshTableView_LastRefresh";

    explicit RefreshTableHeaderView(const Rect& frame);

    // Statuses 0 to 2 without connectivity show status 3; a value outside 0 to 3 is kept without
    // changing the text.
    void setStatus(int status);
    int currentStatus() const { return m_currentStatus; }
    // "Last Updated: MM/dd/yyyy hh:mm:a" with the current time, shown and kept for every header.
    void setCurrentDate();
    // Turns the arrow (0.18 s when animated) and inverts isFlipped().
    void flipImageAnimated(bool animated);
    bool isFlipped() const { return m_isFlipped; }
    // true: spin, hide the arrow, status 2; false: stop, show the arrow.
    void animateActivityView(bool animate);

    const std::shared_ptr<Label>& lastUpdatedLabel() const { return m_lastUpdatedLabel; }
    const std::shared_ptr<Label>& statusLabel() const { return m_statusLabel; }
    const std::shared_ptr<Label>& placemarkLabel() const { return m_placemarkLabel; }
    const std::shared_ptr<ImageView>& arrowImage() const { return m_arrowImage; }
    const std::shared_ptr<ActivityIndicatorView>& activityView() const { return m_activityView; }

protected:
    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    std::shared_ptr<Label> m_lastUpdatedLabel;
    std::shared_ptr<Label> m_statusLabel;
    std::shared_ptr<Label> m_placemarkLabel;
    std::shared_ptr<ImageView> m_arrowImage;
    std::shared_ptr<ActivityIndicatorView> m_activityView;
    int m_currentStatus = PullToRefresh;
    bool m_isFlipped = false;
};

} // namespace kw
