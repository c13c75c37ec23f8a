/*
 * Implements the pull-to-refresh header. setStatus picks the status line and falls back to the
 * no-network line when offline. setCurrentDate stamps a last-updated time and stores it where
 * every header reads it. The arrow turns with each flip and gives way to a spinner while loading,
 * and everything is laid out from the bottom edge.
 */
#include "screens/common/RefreshTableHeaderView.h"

#include "app/NetworkCheck.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/drawing/Image.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <string>
#include <tuple>

namespace kw {

namespace {

constexpr Colour textColour = Colour::rgb255(87, 108, 137);
constexpr double flipDuration = 0.18;

// Maps a status to its line; an unknown value gives null, which setStatus takes as "leave the text
// as it was".
const char* statusText(int status)
{
    switch (status) {
    case RefreshTableHeaderView::ReleaseToRefresh:
        return "Release to refresh...";
    case RefreshTableHeaderView::PullToRefresh:
        return "Pull down to refresh...";
    case RefreshTableHeaderView::Loading:
        return "Loading...";
    case RefreshTableHeaderView::NoNetwork:
        return "No Network Connection";
    default:
        return nullptr;
    }
}

std::shared_ptr<Label> makeLine(const Font& font)
{
    auto label = std::make_shared<Label>();
    label->setFont(font);
    label->setTextColour(textColour);
    label->setBackgroundColour(Colour::clear());
    label->setTextAlignment(TextAlignment::Center);
    return label;
}

// "MM/dd/yyyy hh:mm:a" in local time, with a 12-hour clock and "AM" / "PM" whatever the locale.
std::string lastUpdatedText()
{
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local {};
    localtime_r(&now, &local);
    // Converts the 24-hour clock: 0 becomes 12 AM, 13 becomes 1 PM, and 12 stays 12 and reads PM
    // because the AM test is tm_hour < 12.
    int hour = local.tm_hour % 12;
    if (hour == 0)
        hour = 12;
    char text[64];
    // tm_mon counts from 0 and tm_year from 1900, hence the offsets; the 64-byte buffer holds this
    // fixed-width text with room to spare.
    std::snprintf(text, sizeof text, "Last Updated: %02d/%02d/%04d %02d:%02d:%s", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, hour, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

} // namespace

RefreshTableHeaderView::RefreshTableHeaderView(const Rect& frame)
    : View(frame)
    , m_lastUpdatedLabel(makeLine(Font::systemFont(12)))
    , m_statusLabel(makeLine(Font::boldSystemFont(13)))
    , m_placemarkLabel(makeLine(Font::systemFont(12)))
    , m_arrowImage(std::make_shared<ImageView>(Image::imageNamed("blueArrow.png")))
    , m_activityView(std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray))
{
    addSubview(m_lastUpdatedLabel);
    addSubview(m_placemarkLabel);
    addSubview(m_statusLabel);

    m_arrowImage->setContentMode(ContentMode::ScaleAspectFit);
    // At rest the arrow points the other way from the image: down, towards the pull.
    m_arrowImage->setTransform(AffineTransform::rotation(std::numbers::pi));
    addSubview(m_arrowImage);

    m_activityView->setHidesWhenStopped(true);
    addSubview(m_activityView);

    // An app that has never fetched a feed has no time to show: the line stays empty until the
    // first fetch that succeeds stamps it.
    if (auto stored = UserDefaults::standardUserDefaults().stringForKey(lastRefreshKey))
        m_lastUpdatedLabel->setText(*stored);
    setStatus(PullToRefresh);
    layoutSubviews();
}

void RefreshTableHeaderView::setStatus(int status)
{
    // A requested NoNetwork, or any status while offline, lands on the no-network branch; with a
    // connection, a status of 7 is stored but the text stays.
    if (status != NoNetwork && NetworkCheck::hasInternet()) {
        m_currentStatus = status;
        if (auto text = statusText(status))
            m_statusLabel->setText(text);
        return;
    }
    m_currentStatus = NoNetwork;
    m_statusLabel->setText(statusText(NoNetwork));
}

void RefreshTableHeaderView::setCurrentDate()
{
    auto text = lastUpdatedText();
    m_lastUpdatedLabel->setText(text);
    auto& defaults = UserDefaults::standardUserDefaults();
    // Stored under the shared key so headers built later start with this time; the result of the
    // sync is ignored.
    defaults.setString(lastRefreshKey, text);
    std::ignore = defaults.synchronize();
}

void RefreshTableHeaderView::flipImageAnimated(bool animated)
{
    // The angle is absolute, not added: unflipped turns to 2π (the image's own direction, up) and
    // flipped returns to π (down), so repeated calls alternate.
    double angle = m_isFlipped ? std::numbers::pi : 2 * std::numbers::pi;
    Animation::animateIf(animated, {"flipImage", flipDuration},
                         [&] { m_arrowImage->setTransform(AffineTransform::rotation(angle)); });
    m_isFlipped = !m_isFlipped;
}

void RefreshTableHeaderView::animateActivityView(bool animate)
{
    if (animate) {
        m_activityView->startAnimating();
        m_arrowImage->setHidden(true);
        // Only starting sets a status; stopping leaves the next status to the caller.
        setStatus(Loading);
    } else {
        m_activityView->stopAnimating();
        m_arrowImage->setHidden(false);
    }
}

void RefreshTableHeaderView::layoutSubviews()
{
    double width = bounds().width();
    double height = bounds().height();
    m_lastUpdatedLabel->setFrame({0, height - 40, width, 20});
    m_statusLabel->setFrame({0, height - 58, width, 20});
    m_placemarkLabel->setFrame({0, height - 22, width, 20});
    // Placed by bounds and centre, as the arrow is turned: its frame is the turned box.
    Rect arrow {25, height - 65, 30, 55};
    m_arrowImage->setBounds({0, 0, arrow.width(), arrow.height()});
    m_arrowImage->setCenter(arrow.center());
    m_activityView->setFrame({25, height - 38, 20, 20});
}

void RefreshTableHeaderView::drawRect(GraphicsContext& context, const Rect&)
{
    double width = bounds().width();
    double height = bounds().height();
    // A 1-point separator in the text colour along the bottom edge, where the list content begins.
    context.drawLine({0, height - 1}, {width, height - 1}, textColour, 1);
}

} // namespace kw
