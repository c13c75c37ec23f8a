/*
 * Tests SnoopWindow, which watches touches over the view set as its web view and posts
 * notifications for taps, swipes, pinches and a delayed auto-hide. Posted subscribes to the six
 * notifications and records each as its name, or as the name plus the rounded change for a zoom;
 * take drains the record. The fixture's window is 320 by 480. The page covers y 64 to 364 and
 * holds a content view, and a separate view covers y 380 to 480. Page counts touches to prove the
 * window's watching still hands every touch to the page.
 */
#include "ViewsFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "screens/common/SnoopWindow.h"

#include <any>
#include <string>
#include <vector>

namespace kw {
namespace {

// What the window posted, as "Name" or "Name:<change>" for the zooms.
class Posted {
public:
    Posted()
    {
        for (const char* name : {SnoopWindow::zoomInNotification, SnoopWindow::zoomOutNotification, SnoopWindow::swipeRightNotification,
                                 SnoopWindow::swipeLeftNotification, SnoopWindow::singleTapNotification,
                                 SnoopWindow::autoHideNavBarNotification}) {
            // The callback captures this. Posted cannot be copied, so the captured pointer keeps
            // pointing at the object whose lines are filled.
            m_subscriptions.push_back(NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const Notification& notice) {
                std::string line = notice.name;
                // any_cast on a pointer yields null unless userInfo holds a double, so only the
                // zooms gain a suffix. A change of 24.6 prints as ":25".
                if (auto* change = std::any_cast<double>(&notice.userInfo))
                    line += ":" + std::to_string(static_cast<int>(std::lround(*change)));
                lines.push_back(line);
            }));
        }
    }
    Posted(const Posted&) = delete;
    Posted& operator=(const Posted&) = delete;

    // Returns everything gathered since the last take and leaves the record empty.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;

private:
    // The subscriptions live as long as the Posted object.
    std::vector<NotificationCenter::Subscription> m_subscriptions;
};

// A page that counts the touches it is handed: the window's watching must not keep them from it.
class Page : public View {
public:
    using View::View;
    void touchesBegan(const TouchList&, const Event&) override { ++began; }
    void touchesEnded(const TouchList&, const Event&) override { ++ended; }
    int began = 0;
    int ended = 0;
};

class SnoopWindowTest : public test::ViewsTest {
protected:
    SnoopWindowTest()
    {
        // The headless screen's input is routed to this SnoopWindow.
        screen.setWindow(window);
        window->addSubview(page);
        // The page's content is a view inside the watched one.
        page->addSubview(content);
        window->addSubview(outside);
        // The page is the watched view. Touches landing in its content view count too, while
        // touches in the outside view do not.
        window->setWebView(page);
    }

    std::shared_ptr<SnoopWindow> window = std::make_shared<SnoopWindow>(Rect {0, 0, 320, 480});
    std::shared_ptr<Page> page = std::make_shared<Page>(Rect {0, 64, 320, 300});
    std::shared_ptr<View> content = std::make_shared<View>(Rect {0, 0, 320, 150});
    std::shared_ptr<View> outside = std::make_shared<View>(Rect {0, 380, 320, 100});
    Posted posted;
};

using Lines = std::vector<std::string>;

TEST_F(SnoopWindowTest, OneFingerGestures)
{
    struct Case {
        const char* what;
        Point from;
        Point to;
        double duration;
        Lines atOnce;
        Lines afterHalfASecond;
    };
    // A swipe needs more than 40 across and at most about half a second: 41 across counts even
    // with 40 down, while 40 across does not. A tap must slide under 10 on each axis, so 9 and 9
    // is still a tap. Taps post no auto-hide, and every other touch posts one 0.5 s after lifting.
    const Case cases[] = {
        {"a quick swipe right, 45 across and 10 down", {100, 200}, {145, 210}, 0.5, {"SwipeRight"}, {"AutoHideNavBar"}},
        {"the same swipe too slowly", {100, 200}, {145, 210}, 0.8, {}, {"AutoHideNavBar"}},
        {"a quick swipe left", {250, 150}, {150, 160}, 0.3, {"SwipeLeft"}, {"AutoHideNavBar"}},
        {"41 across and 40 down", {100, 100}, {141, 140}, 0.3, {"SwipeRight"}, {"AutoHideNavBar"}},
        {"40 across and 40 down", {100, 100}, {140, 140}, 0.3, {}, {"AutoHideNavBar"}},
        {"40 across and 41 down", {100, 100}, {140, 141}, 0.3, {}, {"AutoHideNavBar"}},
        {"39 across", {100, 100}, {139, 100}, 0.3, {}, {"AutoHideNavBar"}},
        {"a tap that slid 9 points", {100, 100}, {109, 109}, 0.1, {"SingleTap"}, {}},
        {"a touch that slid 10 points", {100, 100}, {110, 100}, 0.1, {}, {"AutoHideNavBar"}},
        {"a tap on the page's content", {100, 100}, {100, 100}, 0.05, {"SingleTap"}, {}},
        {"a tap lower on the page", {100, 300}, {100, 300}, 0.05, {"SingleTap"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen.drag({c.from, c.to}, c.duration);
        screen.settle();
        EXPECT_EQ(posted.take(), c.atOnce);
        screen.wait(0.49);
        EXPECT_EQ(posted.take(), Lines {});
        screen.wait(0.02);
        EXPECT_EQ(posted.take(), c.afterHalfASecond);
        // The extra second lets any pending timer fire before the next case starts.
        screen.wait(1);
    }
    EXPECT_EQ(page->began, page->ended);
    EXPECT_EQ(page->began, static_cast<int>(std::size(cases))) << "every touch still reached the page";
}

TEST_F(SnoopWindowTest, TheSecondTapOfADoubleTapIsNoSingleTap)
{
    // Two taps at one point: only the first posts SingleTap, yet the auto-hide still follows half
    // a second later.
    screen.tap({160, 200}, 2);
    EXPECT_EQ(posted.take(), Lines {"SingleTap"});
    screen.wait(0.5);
    EXPECT_EQ(posted.take(), Lines {"AutoHideNavBar"});
}

TEST_F(SnoopWindowTest, OnlyTheLastTouchsAutoHideFires)
{
    // The second touch lifts before the first one's timer fires. It replaces that timer, so
    // AutoHideNavBar comes once, 0.5 s after the second lift.
    screen.drag({{100, 100}, {100, 180}}, 0.2);
    screen.wait(0.1);
    screen.drag({{200, 100}, {200, 180}}, 0.2);
    screen.wait(0.45);
    EXPECT_EQ(posted.take(), Lines {}) << "the first timer was replaced";
    screen.wait(0.1);
    EXPECT_EQ(posted.take(), Lines {"AutoHideNavBar"});
    screen.wait(2);
    EXPECT_EQ(posted.take(), Lines {});
}

TEST_F(SnoopWindowTest, PinchesPastTwentyPointsZoom)
{
    // Fingers 100 apart moving to 125: every move past 20 points from the start posts again,
    // the last with the whole change. Lifting both fingers is no swipe, only the late auto-hide.
    screen.pinch({160, 200}, 100, 125, 0.5);
    auto lines = posted.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "ZoomIn:25");
    for (auto& line : lines)
        EXPECT_EQ(line.rfind("ZoomIn:", 0), 0u) << line;
    screen.wait(0.5);
    EXPECT_EQ(posted.take(), Lines {"AutoHideNavBar"});

    // A change of 10 never passes the 20-point threshold, so nothing posts.
    screen.pinch({160, 200}, 100, 110, 0.5);
    EXPECT_EQ(posted.take(), Lines {});

    screen.pinch({160, 200}, 150, 100, 0.5);
    lines = posted.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "ZoomOut:-50");
    // The steps are 50/30 ≈ 1.67 apart. The twelfth reaches exactly 20, which is not past the
    // threshold; the thirteenth reaches 21.7 and rounds to −22.
    EXPECT_EQ(lines.front(), "ZoomOut:-22") << "the first step more than 20 points together (1/30 of 50 each)";
}

TEST_F(SnoopWindowTest, FingersLiftingFromAPinchOneByOneAreNoSwipe)
{
    // The right finger lifts 112 points right of where the left one started, quickly and level.
    auto& input = screen.input();
    // Raw touches with ids: the fingers start 100 apart and move to 125 apart, giving a zoom of
    // 25.
    input.apply({{0, {110, 200}, TouchPhase::Began}, {1, {210, 200}, TouchPhase::Began}});
    screen.wait(0.1);
    input.apply({{0, {97.5, 200}, TouchPhase::Moved}, {1, {222.5, 200}, TouchPhase::Moved}});
    screen.wait(0.1);
    input.fingerUp(1, {222.5, 200});
    screen.wait(0.1);
    input.fingerUp(0, {97.5, 200});
    screen.settle();
    EXPECT_EQ(posted.take(), Lines {"ZoomIn:25"});
    screen.wait(0.5);
    EXPECT_EQ(posted.take(), Lines {"AutoHideNavBar"});
}

TEST_F(SnoopWindowTest, TouchesAwayFromThePagePostNothing)
{
    // Every one of these lands in the outside view below the page, so none is watched.
    screen.tap({160, 420});
    screen.drag({{50, 420}, {200, 425}}, 0.2);
    screen.pinch({160, 430}, 40, 120, 0.3);
    screen.wait(1);
    EXPECT_EQ(posted.take(), Lines {});

    // Nor anywhere once no page is watched, or the page is gone.
    window->setWebView({});
    screen.tap({160, 200});
    screen.wait(1);
    EXPECT_EQ(posted.take(), Lines {});
    window->setWebView(page);
    page->removeFromSuperview();
    // The weak_ptr expiring proves the window holds no strong reference to the page it watched.
    std::weak_ptr<View> gone = page;
    page.reset();
    EXPECT_TRUE(gone.expired());
    screen.tap({160, 200});
    screen.wait(1);
    EXPECT_EQ(posted.take(), Lines {});
}

} // namespace
} // namespace kw
