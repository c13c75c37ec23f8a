#include "support/Screen.h"
#include "support/TempFolder.h"

#include "platform/foundation/FileSystem.h"
#include "platform/headless/HeadlessMoviePlayer.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/drawing/ImageCanvas.h"
#include "platform/ui/media/MovieControls.h"
#include "platform/ui/media/MoviePlayer.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>

namespace kw {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

HeadlessMoviePlayer& engineOf(MoviePlayer& player)
{
    return static_cast<HeadlessMoviePlayer&>(player.backend());
}

int brightness(std::uint32_t pixel)
{
    return int((pixel >> 24) + ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff)) / 3;
}

// A feed list's bottom strip playing an episode: a white list with the player's view in an
// 18-point strip along its bottom, as the feed tab shows it.
struct Strip {
    static constexpr Rect frame{0, 462, 320, 18};

    test::Screen screen;
    std::shared_ptr<MoviePlayer> player = MoviePlayer::create("http://example.com/episode.mp3");
    std::shared_ptr<View> list = std::make_shared<View>(Rect{0, 0, 320, 480});
    std::shared_ptr<View> strip = std::make_shared<View>(frame);

    Strip()
    {
        list->setBackgroundColour(Colour::white());
        screen->window()->addSubview(list);
        list->addSubview(strip);
        auto& view = player->view();
        view->setFrame(strip->bounds());
        view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        strip->addSubview(view);
        screen->settle();
    }

    MovieControlsView& controls() { return *player->view()->controls(); }
    HeadlessMoviePlayer& engine() { return engineOf(*player); }
    // A point of a control in window coordinates.
    Point centreOf(const View& view) { return view.convertPointTo(view.bounds().center(), nullptr); }
    void startPlaying(double duration)
    {
        player->play();
        engine().becomePlayable(duration);
        ASSERT_EQ(player->playbackState(), MoviePlaybackState::Playing);
    }
};

TEST(MovieControls, TimesReadAsAClock)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "0:00"},       {41.9, "0:41"},     {78, "1:18"},    {-78, "-1:18"}, {599, "9:59"},
        {3723, "1:02:03"}, {-3600, "-1:00:00"}, {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPlaybackTime(c.seconds), c.text) << c.seconds;
}

TEST(MovieControls, TheButtonTogglesPlayingAndItsGlyph)
{
    Strip s;
    auto& button = *s.controls().playPauseButton();
    EXPECT_FALSE(button.showsPause());

    // A tap before the stream is ready asks for it; the glyph turns once it plays.
    s.screen->tap(s.centreOf(button));
    EXPECT_TRUE(s.engine().isLoading());
    EXPECT_FALSE(button.showsPause());
    s.engine().becomePlayable(120);
    EXPECT_TRUE(button.showsPause());

    s.screen->tap(s.centreOf(button));
    EXPECT_EQ(s.player->playbackState(), MoviePlaybackState::Paused);
    EXPECT_FALSE(button.showsPause());

    s.screen->tap(s.centreOf(button));
    EXPECT_EQ(s.player->playbackState(), MoviePlaybackState::Playing);
    EXPECT_TRUE(button.showsPause());

    // The glyph follows the player whoever changes it (the screen stopping it, the stream's end).
    s.player->stop();
    EXPECT_FALSE(button.showsPause());
    s.startPlaying(120);
    s.engine().finishPlaying();
    EXPECT_FALSE(button.showsPause());
}

TEST(MovieControls, TimesFollowThePlayerWhilePlayingOnly)
{
    Strip s;
    auto& controls = s.controls();
    // Before the stream is ready its length is unknown: the elapsed time alone.
    EXPECT_EQ(controls.elapsedLabel()->text(), "0:00");
    EXPECT_TRUE(controls.remainingLabel()->isHidden());
    EXPECT_FALSE(controls.trackView()->progress());
    EXPECT_FALSE(controls.isUpdating());

    s.startPlaying(120);
    EXPECT_TRUE(controls.isUpdating());
    EXPECT_EQ(controls.remainingLabel()->text(), "-2:00");
    EXPECT_FALSE(controls.remainingLabel()->isHidden());

    s.screen.loop().advance(seconds(42));
    EXPECT_EQ(controls.elapsedLabel()->text(), "0:42");
    EXPECT_EQ(controls.remainingLabel()->text(), "-1:18");
    EXPECT_NEAR(*controls.trackView()->progress(), 0.35, 0.01);
    // A quarter of a second later the text has moved on by itself.
    s.screen.loop().advance(seconds(1));
    EXPECT_EQ(controls.elapsedLabel()->text(), "0:43");

    // Paused, nothing runs and the times hold.
    s.player->pause();
    EXPECT_FALSE(controls.isUpdating());
    s.screen.loop().advance(seconds(10));
    EXPECT_EQ(controls.elapsedLabel()->text(), "0:43");

    // Played to the end: the whole track, no time left, no timer.
    s.player->play();
    s.engine().finishPlaying();
    EXPECT_FALSE(controls.isUpdating());
    EXPECT_EQ(controls.elapsedLabel()->text(), "2:00");
    EXPECT_EQ(controls.remainingLabel()->text(), "-0:00");
    EXPECT_DOUBLE_EQ(*controls.trackView()->progress(), 1);
}

// The time left counts down as a clock does: a second shows as left until it has all gone, so the
// two times add up to the length and a short clip never reads "-0:00" while it still plays.
TEST(MovieControls, TheTimeLeftCountsDownWholeSeconds)
{
    struct Case {
        double length;
        int playedMilliseconds;
        const char* elapsed;
        const char* remaining;
    };
    const Case cases[] = {
        { 2, 0, "0:00", "-0:02" },
        { 2, 1000, "0:01", "-0:01" },
        { 2, 1250, "0:01", "-0:01" },
        { 120, 42500, "0:42", "-1:18" },
        { 90.4, 500, "0:00", "-1:30" },
    };
    for (auto& c : cases) {
        Strip s;
        s.startPlaying(c.length);
        s.screen.loop().advance(milliseconds(c.playedMilliseconds));
        EXPECT_EQ(s.controls().elapsedLabel()->text(), c.elapsed) << c.length << " " << c.playedMilliseconds;
        EXPECT_EQ(s.controls().remainingLabel()->text(), c.remaining) << c.length << " " << c.playedMilliseconds;
    }
}

TEST(MovieControls, UpdatesStopWhenTheControlsLeaveTheScreenOrThePlayerGoes)
{
    {
        // Taken off the screen while playing: no more updates; back on, they resume.
        Strip s;
        s.startPlaying(60);
        auto view = s.player->view();
        view->removeFromSuperview();
        EXPECT_FALSE(s.controls().isUpdating());
        s.screen.loop().advance(seconds(5));
        EXPECT_EQ(s.controls().elapsedLabel()->text(), "0:00");
        s.strip->addSubview(view);
        EXPECT_TRUE(s.controls().isUpdating());
        EXPECT_EQ(s.controls().elapsedLabel()->text(), "0:05");
    }
    {
        // The player released while playing and its view still in the strip: the view stays,
        // inert, and neither drawing, the clock nor a tap reaches the freed player.
        Strip s;
        s.startPlaying(60);
        auto view = s.player->view();
        auto controls = view->controls();
        s.player.reset();
        EXPECT_FALSE(controls->isUpdating());
        EXPECT_EQ(view->nativeHandle(), nullptr);
        EXPECT_FALSE(controls->playPauseButton()->isEnabled());
        s.screen.loop().advance(seconds(2));
        s.screen->tap(s.centreOf(*controls->playPauseButton()));
        s.screen->tap(s.centreOf(*controls->trackView()));
        EXPECT_TRUE(s.screen->render());
    }
    {
        // The view released first (the strip torn down while playing): the timer goes with it.
        Strip s;
        s.startPlaying(60);
        s.list->removeFromSuperview();
        s.list.reset();
        s.strip.reset();
        s.screen.loop().advance(seconds(2));
        EXPECT_EQ(s.player->playbackState(), MoviePlaybackState::Playing);
    }
    {
        // An observer of the player's notices letting the player go when a tap pauses it.
        Strip s;
        s.startPlaying(60);
        auto view = s.player->view();
        auto subscription = NotificationCenter::defaultCenter().addObserver(
            moviePlayerPlaybackStateDidChangeNotification, s.player.get(), [&](const Notification&) { s.player.reset(); });
        s.screen->tap(s.centreOf(*view->controls()->playPauseButton()));
        subscription.reset();
        EXPECT_FALSE(s.player);
        EXPECT_FALSE(view->controls()->isUpdating());
    }
}

TEST(MovieControls, AnIntroMovieShowsNoControls)
{
    Strip s;
    s.startPlaying(10);
    s.player->setControlStyle(MovieControlStyle::None);
    Point button = s.centreOf(*s.controls().playPauseButton());
    // Nothing drawn over the list, and a tap there does not pause the movie.
    EXPECT_EQ(brightness(s.screen.pixel(button.x, button.y)), 255);
    s.screen->tap(button);
    EXPECT_EQ(s.player->playbackState(), MoviePlaybackState::Playing);
    s.player->setControlStyle(MovieControlStyle::Embedded);
    EXPECT_LT(brightness(s.screen.pixel(button.x + 8, 1 + Strip::frame.y())), 80);
}

TEST(MovieControls, TappingTheTrackSeeksWhenThePlayerCan)
{
    Strip s;
    auto& track = *s.controls().trackView();
    Rect onScreen = track.convertRectTo(track.bounds(), nullptr);
    Point threeQuarters{onScreen.minX() + onScreen.width() * 0.75, onScreen.midY()};

    // Nothing to seek in before the stream is ready.
    s.screen->tap(threeQuarters);
    EXPECT_EQ(s.player->currentPlaybackTime(), 0);

    s.startPlaying(120);
    s.screen->tap(threeQuarters);
    EXPECT_NEAR(s.player->currentPlaybackTime(), 90, 0.5);
    EXPECT_EQ(s.controls().elapsedLabel()->text(), "1:30");
    EXPECT_EQ(s.player->playbackState(), MoviePlaybackState::Playing);
}

TEST(MovieControls, LaidOutForAStripAndForAFullScreen)
{
    struct Case {
        const char* name;
        Rect frame;
        Rect bar;
        double fontSize;
    };
    const Case cases[] = {
        {"strip", {0, 462, 320, 18}, {0, 0, 320, 18}, 9.5},
        {"wide strip", {0, 302, 480, 18}, {0, 0, 480, 18}, 9.5},
        {"full screen", {0, 0, 320, 480}, {0, 444, 320, 36}, 12},
        {"turned full screen", {0, 0, 480, 320}, {0, 284, 480, 36}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Screen screen;
        auto player = MoviePlayer::create("http://example.com/clip.mp4");
        auto& view = player->view();
        view->setFrame(c.frame);
        screen->window()->addSubview(view);
        screen->settle();
        auto& controls = *view->controls();
        EXPECT_EQ(controls.frame(), view->bounds());
        EXPECT_EQ(controls.barView()->frame(), c.bar);
        EXPECT_EQ(controls.elapsedLabel()->font().pointSize(), c.fontSize);

        // Left to right inside the bar, each as tall as the bar, none overlapping, the button square.
        Rect button = controls.playPauseButton()->frame();
        Rect elapsed = controls.elapsedLabel()->frame();
        Rect track = controls.trackView()->frame();
        Rect remaining = controls.remainingLabel()->frame();
        EXPECT_EQ(button, (Rect{0, 0, c.bar.height(), c.bar.height()}));
        EXPECT_LE(button.maxX(), elapsed.minX());
        EXPECT_LT(elapsed.maxX(), track.minX());
        EXPECT_LT(track.maxX(), remaining.minX());
        EXPECT_LE(remaining.maxX(), c.bar.width());
        EXPECT_GT(track.width(), c.bar.width() / 3);
        for (Rect r : {elapsed, track, remaining})
            EXPECT_EQ(r.height(), c.bar.height());
        // The text fits: the longest usual time is not clipped.
        Size text = controls.elapsedLabel()->sizeThatFits({1000, 1000});
        controls.elapsedLabel()->setText("-59:59");
        EXPECT_LE(controls.elapsedLabel()->sizeThatFits({1000, 1000}).width, elapsed.width());
        EXPECT_LE(text.height, c.bar.height());

        // Above the bar a full-screen player lets taps through to what is under it.
        if (c.frame.height() > c.bar.height()) {
            EXPECT_NE(screen->window()->hitTest({c.frame.midX(), c.frame.midY()}).get(), &controls);
        }
    }
}

TEST(MovieControls, DrawnOverADarkBar)
{
    test::TempFolder temp;
    const char* keep = std::getenv("KW_TEST_PNG_DIR");
    std::filesystem::path folder = keep ? std::filesystem::path(keep) : temp.path();

    Strip s;
    s.startPlaying(120);
    s.screen.loop().advance(seconds(42));
    // The strip alone, as it shows at the bottom of the list.
    ImageCanvas canvas(Strip::frame.size, 2);
    canvas.context().translate(-Strip::frame.x(), -Strip::frame.y());
    s.screen->window()->prepareForDisplay();
    s.screen->window()->display(canvas.context(), Strip::frame);
    auto png = canvas.pngData();
    ASSERT_TRUE(png);
    EXPECT_TRUE(writeFileAtomically(folder / "movie-strip.png", *png).ok());

    auto& controls = s.controls();
    auto at = [&](const View& view, double fx, double fy) {
        Point p = view.convertPointTo({view.bounds().width() * fx, view.bounds().height() * fy}, nullptr);
        return s.screen.pixel(p.x, p.y);
    };
    auto& track = *controls.trackView();
    // Dark where the bar is bare, over the white list; white in the played part of the track,
    // greyer in the rest; the pause glyph's bars are white.
    EXPECT_LT(brightness(at(track, 0.2, 0.1)), 80);
    EXPECT_GT(brightness(at(track, 0.2, 0.5)), 220);
    int unplayed = brightness(at(track, 0.8, 0.5));
    EXPECT_GT(unplayed, 80);
    EXPECT_LT(unplayed, 200);
    EXPECT_GT(brightness(at(*controls.playPauseButton(), 0.33, 0.5)), 220);
    EXPECT_LT(brightness(at(*controls.playPauseButton(), 0.5, 0.5)), 80);
    // The list above the strip is untouched.
    EXPECT_EQ(brightness(s.screen.pixel(160, 455)), 255);

    // Full screen: the bar along the bottom over the (here black) picture's place.
    test::Screen screen;
    auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
    root->setBackgroundColour(Colour::rgb255(40, 70, 120));
    screen->window()->addSubview(root);
    auto player = MoviePlayer::create("http://example.com/clip.mp4");
    player->view()->setFrame(root->bounds());
    root->addSubview(player->view());
    player->play();
    engineOf(*player).becomePlayable(3723);
    screen.loop().advance(seconds(61));
    player->pause();
    EXPECT_TRUE(screen->writePNG(folder / "movie-full-screen.png", 2));
    auto& remaining = *player->view()->controls()->remainingLabel();
    EXPECT_EQ(remaining.text(), "-1:01:02");
    EXPECT_LE(remaining.sizeThatFits({1000, 1000}).width, remaining.bounds().width());
    EXPECT_LE(remaining.frame().maxX(), 320);
    // Above the bar the picture's place shows what is under it; the bar darkens its part.
    EXPECT_EQ(screen.pixel(160, 240), 0x284678ffu);
    EXPECT_LT(brightness(screen.pixel(160, 446)), 40);
}

} // namespace
} // namespace kw
