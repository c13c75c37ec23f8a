/*
 * Tests the shared media player and the full-screen player on a headless platform whose movie
 * engine, alert presenter, reachability and URL opener the tests drive and inspect. MediaTest
 * writes the bundle's Info.plist, resets the shared player and installs a root controller holding
 * two strip views that playback can target. Each test calls playVideoWithLink or presents the
 * full-screen controller, then pushes the headless engine through playable, failed or finished
 * states and checks views, alerts, logs and opened URLs. Construction and destruction both reset
 * the shared player, so no player state carries from one test to the next.
 */
#include "screens/media/FullScreenMovieViewController.h"
#include "screens/media/MoviePlayerController.h"

#include "screens/common/ViewsFixture.h"
#include "support/TempBundle.h"
#include "support/TempFolder.h"

#include "feed/model/Link.h"
#include "platform/Platform.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/headless/HeadlessAlertPresenter.h"
#include "platform/headless/HeadlessMoviePlayer.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessURLOpener.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/media/MoviePlayer.h"
#include "screens/media/CustomActivityView.h"

#include <functional>
#include <gtest/gtest.h>

namespace kw {
namespace {

// The static_cast assumes the player's backend is a HeadlessMoviePlayer; tests need that type to
// call becomePlayable, fail and finishPlaying, which drive the player as a real stream would.
HeadlessMoviePlayer& engineOf(MoviePlayer& player)
{
    return static_cast<HeadlessMoviePlayer&>(player.backend());
}

// Also an unchecked downcast, used only to reach the headless URL opener and read which URLs were
// opened.
HeadlessPlatform& headless()
{
    return static_cast<HeadlessPlatform&>(*Platform::current());
}

// The shared media player and the full-screen player on a headless screen, in a bundle named
// "Demo Radio", with connectivity of the test's choosing.
class MediaTest : public test::ViewsTest {
protected:
    MediaTest()
    {
        // The bundle name written here is what appears in the Wi-Fi alert title checked below.
        EXPECT_TRUE(PropertyList::writeFile(m_bundle.path() / "Info.plist", Dictionary {{"CFBundleName", "Demo Radio"}},
                                            PropertyList::Format::XML));
        // The shared player is created once and kept, so it must be cleared before each test or
        // one test's link and engine state would leak into the next.
        MoviePlayerController::resetForTesting();
        root = std::make_shared<ViewController>();
        screen.window()->setRootViewController(root);
        // Two separate strips let a test move the player from one view to another and check that
        // the first is emptied.
        strip = std::make_shared<View>(Rect {0, 300, 320, 18});
        otherStrip = std::make_shared<View>(Rect {0, 400, 320, 18});
        root->view()->addSubview(strip);
        root->view()->addSubview(otherStrip);
        // Lays out the window before any test measures frames.
        screen.settle();
    }
    ~MediaTest() override
    {
        // Detaching the root before the reset removes the strips and any presented controller
        // together with the player's views.
        screen.window()->setRootViewController(nullptr);
        MoviePlayerController::resetForTesting();
    }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<View> strip;
    std::shared_ptr<View> otherStrip;

private:
    test::TempBundle m_bundle;
};

TEST_F(MediaTest, TheSharedPlayerIsMadeOnceIdle)
{
    auto player = MoviePlayerController::getMoviePlayer();
    EXPECT_EQ(MoviePlayerController::getMoviePlayer(), player);
    EXPECT_EQ(player->moviePlayer()->contentURL(), "http://");
    EXPECT_FALSE(engineOf(*player->moviePlayer()).isLoading());
    EXPECT_EQ(player->customActivityView()->label()->text(), "Loading Media...");
    EXPECT_EQ(player->moviePlayer()->view()->autoresizingMask(), AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
}

TEST_F(MediaTest, OnlyAudioAndLiveStreamsPlayWithoutWiFi)
{
    // Each case picks the connection with wifi; plays says whether the link loads at once or is
    // refused with a Wi-Fi alert. The table shows audio types and typed .m3u8 links, in either
    // letter case, play on cellular, while video and untyped .m3u8 links need Wi-Fi.
    struct Case {
        const char* what;
        Link link;
        bool wifi;
        bool plays;
    };
    const Case cases[] = {
        {"audio on cellular", Link("http://127.0.0.1:9/show.mp3", "enclosure", "audio/mpeg", std::nullopt), false, true},
        {"live stream on cellular", Link("http://127.0.0.1:9/live/INDEX.M3U8", "enclosure", "video/mp4", std::nullopt), false, true},
        {"m3u8 without a type on cellular", Link("http://127.0.0.1:9/live/index.m3u8", std::nullopt, std::nullopt, std::nullopt), false,
         false},
        {"video on cellular", Link("http://127.0.0.1:9/clip.mp4", "enclosure", "video/mp4", std::nullopt), false, false},
        {"video on Wi-Fi", Link("http://127.0.0.1:9/clip.mp4", "enclosure", "video/mp4", std::nullopt), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so the player is reset here and the alerts cleared so that
        // the size check counts only this case's alert.
        MoviePlayerController::resetForTesting();
        platform.alerts().clear();
        if (c.wifi)
            reachability->setWiFi();
        else
            reachability->setCellular();
        LogCapture log;
        auto player = MoviePlayerController::getMoviePlayer();
        player->playVideoWithLink(c.link, strip);
        auto& engine = engineOf(*player->moviePlayer());
        auto& box = player->customActivityView();
        if (c.plays) {
            EXPECT_TRUE(platform.alerts().shown().empty());
            EXPECT_EQ(player->moviePlayer()->contentURL(), *c.link.href());
            EXPECT_TRUE(engine.isLoading());
            EXPECT_EQ(player->moviePlayer()->view()->superview(), strip.get());
            EXPECT_EQ(player->moviePlayer()->view()->frame(), strip->bounds());
            // Playback logs the URL it loads, which this checks against the link's href.
            EXPECT_TRUE(log.containsMessage("movie url " + *c.link.href()));
            // The activity box sits on the window, not on the strip, and shows until the stream
            // reports a load state.
            EXPECT_EQ(box->superview(), screen.window().get());
            EXPECT_EQ(box->frame(), (Rect {85, 165, 150, 150}));
            EXPECT_FALSE(box->isHidden());
            // Simulates the stream becoming playable; this alone hides the box and starts
            // playback.
            engine.becomePlayable(60);
            EXPECT_TRUE(box->isHidden()) << "the stream's first load state takes the box away";
            EXPECT_TRUE(engine.isPlaying());
        } else {
            // ASSERT rather than EXPECT, so front() below is never called on an empty list.
            ASSERT_EQ(platform.alerts().shown().size(), 1u);
            auto& alert = *platform.alerts().shown().front();
            EXPECT_EQ(alert.title(), "This Media File Requires WiFi to Play Within Demo Radio");
            EXPECT_EQ(alert.message(), "Would you like to play this media file in your browser instead?");
            EXPECT_EQ(alert.buttonTitles(), (std::vector<std::string> {"OK", "Cancel"}));
            // A refused link leaves the player idle: placeholder URL, nothing loading, view
            // detached and box hidden.
            EXPECT_EQ(player->moviePlayer()->contentURL(), "http://");
            EXPECT_FALSE(engine.isLoading());
            EXPECT_FALSE(player->moviePlayer()->view()->superview());
            EXPECT_TRUE(box->isHidden());
        }
    }
}

TEST_F(MediaTest, TheWiFiAlertOffersTheBrowser)
{
    reachability->setCellular();
    auto player = MoviePlayerController::getMoviePlayer();
    auto& opened = headless().headlessURLOpener().opened();

    player->playVideoWithLink(Link("http://127.0.0.1:9/clip.mp4", "enclosure", "video/mp4", std::nullopt), strip);
    ASSERT_EQ(platform.alerts().visible().size(), 1u);
    // Button indices follow the titles' order, so 1 is "Cancel"; declining opens nothing and keeps
    // the player idle.
    platform.alerts().visible().front()->dismissWithClickedButtonIndex(1); // "Cancel"
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(player->moviePlayer()->contentURL(), "http://");

    player->playVideoWithLink(Link("http://127.0.0.1:9/clip.mp4", "enclosure", "video/mp4", std::nullopt), strip);
    ASSERT_EQ(platform.alerts().visible().size(), 1u);
    // Accepting hands the link's href to the URL opener, exactly once.
    platform.alerts().visible().front()->dismissWithClickedButtonIndex(0); // "OK"
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), "http://127.0.0.1:9/clip.mp4");
}

TEST_F(MediaTest, ASecondLinkMovesThePlayerToTheSecondView)
{
    auto player = MoviePlayerController::getMoviePlayer();
    player->playVideoWithLink(Link("http://127.0.0.1:9/one.mp3", "enclosure", "audio/mpeg", std::nullopt), strip);
    auto& engine = engineOf(*player->moviePlayer());
    engine.becomePlayable(100);
    ASSERT_TRUE(engine.isPlaying());

    // A second link on another view stops the first stream before loading the new one.
    player->playVideoWithLink(Link("http://127.0.0.1:9/two.mp3", "enclosure", "audio/mpeg", std::nullopt), otherStrip);
    EXPECT_EQ(engine.contentURL(), "http://127.0.0.1:9/two.mp3");
    EXPECT_FALSE(engine.isPlaying()) << "the first stopped; the second waits for its stream";
    EXPECT_TRUE(engine.isLoading());
    EXPECT_EQ(player->moviePlayer()->view()->superview(), otherStrip.get());
    // The player's view moves rather than being copied, so the first strip is left with no
    // subviews.
    EXPECT_TRUE(strip->subviews().empty());
    // The controller keeps the most recent link, not the first.
    EXPECT_EQ(player->link()->href(), "http://127.0.0.1:9/two.mp3");
}

TEST_F(MediaTest, AStreamThatCannotPlayTakesItsViewAndTheBoxAway)
{
    auto player = MoviePlayerController::getMoviePlayer();
    player->playVideoWithLink(Link("http://127.0.0.1:9/broken.mp3", "enclosure", "audio/mpeg", std::nullopt), strip);
    // A failing stream removes the player's view as well as hiding the box.
    engineOf(*player->moviePlayer()).fail("not a media file");
    EXPECT_FALSE(player->moviePlayer()->view()->superview());
    EXPECT_TRUE(player->customActivityView()->isHidden());
}

class FullScreenPlayerTest : public MediaTest {
protected:
    // Presents animated and waits half a second so the transition finishes; the checks below show
    // the engine only starts loading once the controller is on screen.
    std::shared_ptr<FullScreenMovieViewController> present()
    {
        auto screenPlayer = std::make_shared<FullScreenMovieViewController>("http://127.0.0.1:9/clip.mp4");
        root->presentModalViewController(screenPlayer, true);
        screen.wait(0.5);
        return screenPlayer;
    }
};

TEST_F(FullScreenPlayerTest, TheOverlayShowsUntilTheFirstLoadState)
{
    auto player = present();
    auto& engine = engineOf(*player->moviePlayer());
    EXPECT_TRUE(engine.isLoading()) << "plays once on screen";
    EXPECT_EQ(player->moviePlayer()->controlStyle(), MovieControlStyle::Fullscreen);
    // The status overlay covers the whole controller view with spinner, label and cancel button
    // until the first load state.
    auto& overlay = player->statusView();
    EXPECT_EQ(overlay->superview(), player->view().get());
    EXPECT_EQ(overlay->frame(), player->view()->bounds());
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_TRUE(player->spinner()->isAnimating());
    EXPECT_EQ(player->loadingLabel()->text(), "Loading...");
    EXPECT_EQ(player->cancelButton()->titleForState(ControlStateNormal), "Cancel");
    snapshot("full-screen-player-loading");

    // The first playable state both hides the overlay and stops the spinner.
    engine.becomePlayable(30);
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_FALSE(player->spinner()->isAnimating());
    screen.settle();
    snapshot("full-screen-player-playing");

    // Finishing playback dismisses the controller itself; the wait lets the dismissal animation
    // end before the check.
    engine.finishPlaying();
    screen.wait(0.5);
    EXPECT_FALSE(root->modalViewController()) << "closed when playback ended";
}

TEST_F(FullScreenPlayerTest, CancelStopsAndClosesWithoutWaiting)
{
    LogCapture log;
    auto player = present();
    auto& engine = engineOf(*player->moviePlayer());
    // Converting with nullptr gives window coordinates, so the tap lands on the button's centre
    // whatever views contain it.
    Rect cancel = player->cancelButton()->convertRectTo(player->cancelButton()->bounds(), nullptr);
    screen.tap({cancel.midX(), cancel.midY()});
    EXPECT_TRUE(log.containsMessage("I'm stopping!!!!"));
    // Cancel stops the engine at once, before any wait; only the dismissal needs the half-second
    // wait below.
    EXPECT_FALSE(engine.isLoading());
    EXPECT_FALSE(engine.isPlaying());
    screen.wait(0.5);
    EXPECT_FALSE(root->modalViewController());
    EXPECT_FALSE(player->view()->superview());
}

} // namespace
} // namespace kw
