/*
 * Tests RefreshTableHeaderView: how its status text follows connectivity, the last-updated stamp
 * it stores in user defaults, its layout measured from the bottom edge, the arrow flip and the
 * loading spinner. addHeader places a header just below the top 20 points of a white window and
 * settles, so that frames and texts are ready to read. The fixture's reachability decides whether
 * the device is online, and platform.alerts() records the connectivity alerts the header causes.
 */
#include "ViewsFixture.h"

#include "platform/headless/HeadlessAlertPresenter.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Animation.h"
#include "screens/common/RefreshTableHeaderView.h"

#include <cmath>
#include <numbers>
#include <regex>

namespace kw {
namespace {

using test::ViewsTest;

class RefreshHeader : public ViewsTest {
protected:
    // Sits above a list's content in the app; here at the top of the window so it can be seen.
    std::shared_ptr<RefreshTableHeaderView> addHeader(double height = 100)
    {
        auto header = std::make_shared<RefreshTableHeaderView>(Rect {0, 20, 320, height});
        // A half-transparent tint, so that snapshots show the header's extent over the white
        // window.
        header->setBackgroundColour(Colour::rgb255(226, 231, 237, 0.5));
        // Over the white list it tops in the app.
        screen.window()->setBackgroundColour(Colour::white());
        screen.window()->addSubview(header);
        screen.settle();
        return header;
    }

    double arrowAngle(const RefreshTableHeaderView& header)
    {
        // The magnitude is compared so that a turn reported as −π and one reported as π both count
        // as pointing down.
        return std::abs(header.arrowImage()->transform().rotationAngle());
    }
};

TEST_F(RefreshHeader, StatusTextsFollowConnectivity)
{
    struct Case {
        bool online;
        int asked;
        int status;
        // Online, asked values 0 to 3 become the status with their own text. The values 7 and −1
        // are stored as the status but leave the label unchanged. Offline, every asked value
        // becomes 3, NoNetwork.
        const char* text; // nullptr: the text shown before stays
    };
    const Case cases[] = {
        {true, 0, 0, "Release to refresh..."},
        {true, 1, 1, "Pull down to refresh..."},
        {true, 2, 2, "Loading..."},
        {true, 3, 3, "No Network Connection"},
        {true, 7, 7, nullptr},
        {true, -1, -1, nullptr},
        {false, 0, 3, "No Network Connection"},
        {false, 1, 3, "No Network Connection"},
        {false, 2, 3, "No Network Connection"},
        {false, 3, 3, "No Network Connection"},
        {false, 7, 3, "No Network Connection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.online ? "online" : "offline") << ", asked " << c.asked);
        // Online is restored on each pass, because an offline case leaves the reachability
        // offline.
        reachability->setWiFi();
        auto header = addHeader();
        // Loading is set first, so a case that keeps the old text shows "Loading...".
        header->setStatus(RefreshTableHeaderView::Loading);
        if (!c.online)
            reachability->setOffline();
        header->setStatus(c.asked);
        EXPECT_EQ(header->currentStatus(), c.status);
        EXPECT_EQ(header->statusLabel()->text(), c.text ? c.text : "Loading...");
        header->removeFromSuperview();
    }
    // Every offline refusal went through the connectivity check, which tells the user once a run.
    EXPECT_EQ(platform.alerts().shown().size(), 1u);
}

// Building offline already shows NoNetwork and one alert. After the once flag is reset, a check
// would alert a second time, so a count of one proves that asking for NoNetwork skips the check.
TEST_F(RefreshHeader, AskingForNoNetworkNeverChecksConnectivity)
{
    reachability->setOffline();
    auto header = std::make_shared<RefreshTableHeaderView>(Rect {0, 0, 320, 100});
    // Building it asked for "Pull down to refresh...", which offline shows the status and the alert.
    EXPECT_EQ(header->currentStatus(), RefreshTableHeaderView::NoNetwork);
    NetworkCheck::resetForTesting();
    header->setStatus(RefreshTableHeaderView::NoNetwork);
    EXPECT_EQ(platform.alerts().shown().size(), 1u);
}

TEST_F(RefreshHeader, LastUpdatedIsStampedAndKeptForEveryHeader)
{
    // Month/day/four-digit year, then a 12-hour hour from 01 to 12, minutes, and AM or PM after a
    // colon.
    std::regex stamp(R"(Last Updated: (0[1-9]|1[0-2])/(0[1-9]|[12]\d|3[01])/\d{4} (0[1-9]|1[0-2]):[0-5]\d:(AM|PM))");

    // The first header of an app that never refreshed has no time to show, and claims none.
    auto first = addHeader();
    EXPECT_EQ(first->lastUpdatedLabel()->text(), "");
    EXPECT_FALSE(UserDefaults::standardUserDefaults().stringForKey(RefreshTableHeaderView::lastRefreshKey));
    first->setCurrentDate();
    auto shown = first->lastUpdatedLabel()->text();
    EXPECT_TRUE(std::regex_match(shown, stamp)) << shown;
    // A fresh UserDefaults read from the same file proves the stamp was written to disk and not
    // only held in memory.
    UserDefaults onDisk(UserDefaults::standardUserDefaults().file());
    EXPECT_EQ(onDisk.stringForKey(RefreshTableHeaderView::lastRefreshKey), shown);

    // A later header shows what was stored, not the time now.
    UserDefaults::standardUserDefaults().setString(RefreshTableHeaderView::lastRefreshKey, "Last Updated: 03/07/2011 09:05:PM");
    auto second = addHeader();
    EXPECT_EQ(second->lastUpdatedLabel()->text(), "Last Updated: 03/07/2011 09:05:PM");

    second->setCurrentDate();
    EXPECT_TRUE(std::regex_match(second->lastUpdatedLabel()->text(), stamp));
    UserDefaults again(UserDefaults::standardUserDefaults().file());
    EXPECT_EQ(again.stringForKey(RefreshTableHeaderView::lastRefreshKey), second->lastUpdatedLabel()->text());
}

TEST_F(RefreshHeader, LinesArrowAndIndicatorAreLaidOutFromTheBottomEdge)
{
    // Each frame is fixed relative to the bottom edge. For height 100: status at y 42, last
    // updated at y 60, placemark at y 78, spinner at y 62, arrow at y 35.
    for (double height : {480.0, 100.0}) {
        SCOPED_TRACE(height);
        auto header = addHeader(height);
        header->layoutIfNeeded();
        EXPECT_EQ(header->lastUpdatedLabel()->frame(), (Rect {0, height - 40, 320, 20}));
        EXPECT_EQ(header->statusLabel()->frame(), (Rect {0, height - 58, 320, 20}));
        EXPECT_EQ(header->placemarkLabel()->frame(), (Rect {0, height - 22, 320, 20}));
        EXPECT_EQ(header->activityView()->frame(), (Rect {25, height - 38, 20, 20}));
        Rect arrow = header->arrowImage()->frame();
        // The arrow carries a rotation transform, so its frame is computed and is compared within
        // a tolerance.
        EXPECT_NEAR(arrow.x(), 25, 1e-9);
        EXPECT_NEAR(arrow.y(), height - 65, 1e-9);
        EXPECT_NEAR(arrow.width(), 30, 1e-9);
        EXPECT_NEAR(arrow.height(), 55, 1e-9);
        header->removeFromSuperview();
    }
    auto header = addHeader();
    EXPECT_EQ(header->statusLabel()->font(), Font::boldSystemFont(13));
    EXPECT_EQ(header->lastUpdatedLabel()->font(), Font::systemFont(12));
    EXPECT_EQ(header->statusLabel()->textColour(), Colour::rgb255(87, 108, 137));
    EXPECT_EQ(header->placemarkLabel()->text(), "");
    ASSERT_TRUE(header->arrowImage()->image()) << "blueArrow.png is one of the app's own images";
}

// The arrow rests at angle π and flipped shows 0. Half-way it must be at least 0.1 radian clear of
// both ends.
TEST_F(RefreshHeader, ArrowTurnsOverAndBackInAFifthOfASecond)
{
    auto header = addHeader();
    EXPECT_FALSE(header->isFlipped());
    EXPECT_NEAR(arrowAngle(*header), std::numbers::pi, 1e-9) << "at rest the arrow points down";

    header->flipImageAnimated(true);
    EXPECT_TRUE(header->isFlipped());
    screen.wait(0.09);
    Animation::update();
    double halfway = arrowAngle(*header);
    EXPECT_GT(halfway, 0.1);
    EXPECT_LT(halfway, std::numbers::pi - 0.1);
    screen.wait(0.1);
    EXPECT_NEAR(arrowAngle(*header), 0, 1e-9) << "flipped, the image shows unturned";
    // The finished flip leaves no animation attached to the arrow image.
    EXPECT_FALSE(Animation::isAnimating(*header->arrowImage()));

    header->flipImageAnimated(false);
    EXPECT_FALSE(header->isFlipped());
    EXPECT_NEAR(arrowAngle(*header), std::numbers::pi, 1e-9) << "without animation the turn is immediate";
}

// While loading, the spinner is shown and animating in the arrow's place. Stopping it swaps the
// two back without touching the status.
TEST_F(RefreshHeader, LoadingSpinsInPlaceOfTheArrow)
{
    auto header = addHeader();
    EXPECT_TRUE(header->activityView()->isHidden());
    header->animateActivityView(true);
    EXPECT_TRUE(header->activityView()->isAnimating());
    EXPECT_FALSE(header->activityView()->isHidden());
    EXPECT_TRUE(header->arrowImage()->isHidden());
    EXPECT_EQ(header->statusLabel()->text(), "Loading...");
    snapshot("refresh-header-loading");

    header->animateActivityView(false);
    EXPECT_FALSE(header->activityView()->isAnimating());
    EXPECT_TRUE(header->activityView()->isHidden());
    EXPECT_FALSE(header->arrowImage()->isHidden());
    EXPECT_EQ(header->currentStatus(), RefreshTableHeaderView::Loading) << "stopping leaves the status to the owner";
    snapshot("refresh-header-pull");
    header->flipImageAnimated(false);
    header->setStatus(RefreshTableHeaderView::ReleaseToRefresh);
    snapshot("refresh-header-release");
}

} // namespace
} // namespace kw
