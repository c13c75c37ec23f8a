/*
 * Tests the app's shared views on a headless screen: the download progress strip, the activity
 * box, the rounded view, and the header background installed on a navigation bar. Each test builds
 * views, often adds them to the fixture's window, then checks frames, properties, subview order or
 * rendered pixels, and some write named snapshots. The header background tests drive
 * setBackgroundImage, resetBackground and removeBackgroundWithTag on one bar, always with
 * headerBackgroundTag.
 */
#include "ViewsFixture.h"

#include "app/HeaderBackground.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/ProgressView.h"
#include "platform/ui/drawing/Image.h"
#include "screens/common/ProgressBarView.h"
#include "screens/common/UIViewRounded.h"
#include "screens/media/CustomActivityView.h"

#include <cstdint>

namespace kw {
namespace {

using test::ViewsTest;

// Packed as red, green, blue, alpha, one byte each with alpha last, the form pixelAt returns: the
// header test reads 0xCC3311FF back from an image made with that same value.
constexpr std::uint32_t green = 0x00FF00FF;
constexpr std::uint32_t white = 0xFFFFFFFF;

// Renders the screen again on every call, so each sample sees the views as they now stand; int()
// truncates the coordinates, so 20.5 samples pixel 20.
std::uint32_t pixel(HeadlessScreen& screen, double x, double y)
{
    return screen.render(1)->pixelAt(int(x), int(y));
}

using ProgressStrip = ViewsTest;

TEST_F(ProgressStrip, StartsHiddenWithDownloadingOverADarkBackdrop)
{
    // Never added to a window or laid out, so these checks cover only what the constructor sets.
    ProgressBarView strip({0, 431, 320, 49});
    EXPECT_TRUE(strip.isHidden());
    EXPECT_FALSE(strip.feedStarted());
    EXPECT_EQ(strip.dataLabel()->text(), "Downloading...");
    EXPECT_EQ(strip.dataLabel()->font(), Font::boldSystemFont(15));
    EXPECT_EQ(strip.dataLabel()->textColour(), Colour::white());
    EXPECT_EQ(strip.dataLabel()->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(strip.progressView()->style(), ProgressViewStyle::Default);
    EXPECT_EQ(strip.progressView()->progress(), 0);
    // Backdrop, then the text, then the bar.
    ASSERT_EQ(strip.subviews().size(), 3u);
    EXPECT_EQ(strip.subviews()[1], strip.dataLabel());
    EXPECT_EQ(strip.subviews()[2], strip.progressView());
    // The backdrop has no accessor and is found by position; its 0.8 alpha lets the window behind
    // show through.
    EXPECT_DOUBLE_EQ(strip.subviews()[0]->alpha(), 0.8);
}

TEST_F(ProgressStrip, TextAndBarSitFurtherRightWithTheDeviceOnItsSide)
{
    struct Case {
        InterfaceOrientation orientation;
        Rect frame;
        Rect label;
        Rect bar;
    };
    // Both items stay centred. In portrait the label has 75-point margins (75 + 170 + 75 = 320)
    // and the bar 50 (50 + 220 + 50); on either landscape side each margin grows by 40, to 115 and
    // 90 across 480, while the y positions stay 4.5 and 29.5.
    const Case cases[] = {
        {InterfaceOrientation::Portrait, {0, 411, 320, 49}, {75, 4.5, 170, 20}, {50, 29.5, 220, 20}},
        {InterfaceOrientation::LandscapeLeft, {0, 251, 480, 49}, {115, 4.5, 250, 20}, {90, 29.5, 300, 20}},
        {InterfaceOrientation::LandscapeRight, {0, 251, 480, 49}, {115, 4.5, 250, 20}, {90, 29.5, 300, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        screen.rotate(c.orientation);
        screen.window()->setBackgroundColour(Colour::white());
        auto strip = std::make_shared<ProgressBarView>(c.frame);
        screen.window()->addSubview(strip);
        strip->setHidden(false);
        strip->progressView()->setProgress(0.4);
        // Settling and then forcing layout makes sure the frames read below are final.
        screen.settle();
        strip->layoutIfNeeded();
        EXPECT_EQ(strip->dataLabel()->frame(), c.label);
        EXPECT_EQ(strip->progressView()->frame(), c.bar);
        // The backdrop spans the strip's full width at 49 points high, whatever the orientation.
        EXPECT_EQ(strip->subviews()[0]->frame(), (Rect {0, 0, c.frame.width(), 49}));
        if (c.orientation == InterfaceOrientation::Portrait)
            snapshot("progress-strip");
        // Taken out so the next case's window holds only its own strip.
        strip->removeFromSuperview();
    }
}

using ActivityBox = ViewsTest;

TEST_F(ActivityBox, SpinnerInTheMiddleAndTheTitleAlongTheTop)
{
    struct Case {
        double width;
        Rect indicator;
        Rect label;
    };
    // The indicator's origin is (width - 20) / 2 on both axes, e.g. (155.5 - 20) / 2 = 67.75, at a
    // fixed 25 by 25. The label keeps a 10-point inset, and its width is width - 20 rounded down,
    // so 135.5 becomes 135.
    const Case cases[] = {
        {150, {65, 65, 25, 25}, {10, 10, 130, 30}},
        // Widths that are not whole: the label's width and place are cut to whole points.
        {155.5, {67.75, 67.75, 25, 25}, {10, 10, 135, 30}},
        {151, {65.5, 65.5, 25, 25}, {10, 10, 131, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto box = std::make_shared<CustomActivityView>("Loading Audio...");
        // Square, so one width sets both axes of the expected frames.
        box->setFrame({85, 165, c.width, c.width});
        screen.window()->addSubview(box);
        box->layoutIfNeeded();
        EXPECT_EQ(box->indicator()->frame(), c.indicator);
        EXPECT_EQ(box->label()->frame(), c.label);
        EXPECT_TRUE(box->indicator()->isAnimating());
        EXPECT_EQ(box->label()->text(), "Loading Audio...");
        EXPECT_TRUE(box->label()->adjustsFontSizeToFitWidth());
        EXPECT_DOUBLE_EQ(box->alpha(), 0.8);
        EXPECT_DOUBLE_EQ(box->cornerRadius(), 12);
        EXPECT_TRUE(box->clipsToBounds());
        if (c.width == 150)
            snapshot("activity-box");
        box->removeFromSuperview();
    }
}

using RoundedView = ViewsTest;

TEST_F(RoundedView, FillsGreenWithCornersNoRounderThanTheViewAllows)
{
    struct Case {
        Rect frame;
        Point corner; // a point just inside the frame's corner: outside the rounding
    };
    // Each corner point truncates to the view's top-left pixel, which the rounding must leave
    // showing the white window. The 14-wide and 8-high views check that the radius never exceeds
    // half the smaller side.
    const Case cases[] = {
        {{20, 40, 200, 80}, {21, 41}},
        {{20, 200, 14, 60}, {20.5, 200.5}}, // radius 7, half the width
        {{60, 300, 100, 8}, {60.5, 300.5}}, // radius 4, half the height
    };
    screen.window()->setBackgroundColour(Colour::white());
    std::vector<std::shared_ptr<UIViewRounded>> views;
    for (const auto& c : cases) {
        auto view = std::make_shared<UIViewRounded>(c.frame);
        // With the background cleared, the green at the centre has to come from the view's own
        // fill.
        view->setBackgroundColour(Colour::clear());
        screen.window()->addSubview(view);
        views.push_back(view);
    }
    // Sampled only after all three views are on screen, so each render shows every view.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame.y());
        EXPECT_EQ(pixel(screen, c.frame.midX(), c.frame.midY()), green);
        EXPECT_EQ(pixel(screen, c.corner.x, c.corner.y), white);
    }
    snapshot("rounded-views");
}

using HeaderBackground = ViewsTest;

// Matches the bar's 320 by 44 size.
std::shared_ptr<const Image> solidImage(std::uint32_t rgba)
{
    return Image::imageWithColour(320, 44, rgba);
}

TEST_F(HeaderBackground, InstallsOnceBehindTheBarsOwnContent)
{
    NavigationBar bar({0, 20, 320, 44});
    // Set so the check below can show that installing turns translucency off.
    bar.setTranslucent(true);
    auto title = std::make_shared<Label>(Rect {100, 10, 120, 24});
    bar.addSubview(title);
    auto image = solidImage(0xCC3311FF);

    setBackgroundImage(bar, image, headerBackgroundTag);
    ASSERT_FALSE(bar.subviews().empty());
    // Must be the frontmost subview, i.e. drawn behind the title that was added first.
    auto background = std::dynamic_pointer_cast<ImageView>(bar.subviews().front());
    ASSERT_TRUE(background);
    EXPECT_EQ(background->tag(), 1234);
    EXPECT_EQ(background->image(), image);
    EXPECT_EQ(background->frame(), (Rect {0, 0, 320, 44}));
    // Only the height follows the bar, which is what the resize at the end of this test relies on.
    EXPECT_EQ(background->autoresizingMask(), AutoresizingFlexibleHeight);
    EXPECT_FALSE(bar.isTranslucent());

    // A second install, or one without an image, changes nothing.
    auto count = bar.subviews().size();
    // Neither a second image nor a null one adds a view or replaces the installed image.
    setBackgroundImage(bar, solidImage(0x1133CCFF), headerBackgroundTag);
    setBackgroundImage(bar, nullptr, headerBackgroundTag);
    EXPECT_EQ(bar.subviews().size(), count);
    EXPECT_EQ(bar.subviews().front(), background);
    EXPECT_EQ(background->image(), image);

    // It follows the bar's height, not its width (the bar is 480 wide in landscape).
    bar.setFrame({0, 0, 480, 32});
    // Going from 320 by 44 to 480 by 32 changes just the height, so the frame stays 320 wide.
    EXPECT_EQ(background->frame(), (Rect {0, 0, 320, 32}));
}

TEST_F(HeaderBackground, ResetSendsItBackAndRemoveTakesItOut)
{
    NavigationBar bar({0, 20, 320, 44});
    // Without a background neither does anything.
    resetBackground(bar, headerBackgroundTag);
    removeBackgroundWithTag(bar, headerBackgroundTag);
    auto before = bar.subviews();

    setBackgroundImage(bar, solidImage(0xCC3311FF), headerBackgroundTag);
    auto background = bar.subviews().front();
    // A push puts new buttons in and one of them lands at the back.
    auto button = std::make_shared<View>(Rect {5, 7, 50, 30});
    bar.addSubview(button);
    // Pushes the background off index 0, the state resetBackground has to repair.
    bar.sendSubviewToBack(*button);
    ASSERT_NE(bar.subviews().front(), background);
    resetBackground(bar, headerBackgroundTag);
    EXPECT_EQ(bar.subviews().front(), background);

    removeBackgroundWithTag(bar, headerBackgroundTag);
    EXPECT_FALSE(bar.viewWithTag(headerBackgroundTag));
    // Removing again once nothing carries the tag changes nothing.
    removeBackgroundWithTag(bar, headerBackgroundTag);

    // Gone, it installs again.
    setBackgroundImage(bar, solidImage(0x1133CCFF), headerBackgroundTag);
    ASSERT_TRUE(bar.viewWithTag(headerBackgroundTag));
    EXPECT_EQ(bar.subviews().front()->tag(), headerBackgroundTag);
}

TEST_F(HeaderBackground, ShowsUnderTheTitle)
{
    // Held by a shared pointer because the window keeps it as a subview.
    auto bar = std::make_shared<NavigationBar>(Rect {0, 20, 320, 44});
    auto title = std::make_shared<Label>(Rect {100, 10, 120, 24});
    title->setText("Headlines");
    title->setTextColour(Colour::white());
    title->setBackgroundColour(Colour::clear());
    bar->addSubview(title);
    screen.window()->addSubview(bar);
    setBackgroundImage(*bar, solidImage(0xCC3311FF), headerBackgroundTag);
    // Window point (20, 40) lies inside the bar (y 20 to 64) but left of the title (x 100 to 220),
    // so only the background image can show there.
    EXPECT_EQ(pixel(screen, 20, 40), 0xCC3311FFu);
    snapshot("header-background");
}

} // namespace
} // namespace kw
