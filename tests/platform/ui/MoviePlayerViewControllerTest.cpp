/*
 * Tests of MoviePlayerViewController presented modally over an otherwise empty root view
 * controller. The fixture installs the root before each test and removes it afterwards. present()
 * builds the controller, checks that nothing loads yet, presents it animated and waits for the
 * presentation. Tests then drive the headless engine to check the full-screen layout. They also
 * check that every way of ending playback posts the finish notice with its reason and dismisses
 * the controller.
 */
#include "platform/ui/media/MoviePlayerViewController.h"

#include "support/Screen.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/headless/HeadlessMoviePlayer.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/media/MoviePlayer.h"

#include <any>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace kw {
namespace {

HeadlessMoviePlayer& engineOf(MoviePlayer& player)
{
    return static_cast<HeadlessMoviePlayer&>(player.backend());
}

// A full-screen player presented over a plain screen, the way a module screen presents one.
class MoviePlayerViewControllerTest : public ::testing::Test {
protected:
    MoviePlayerViewControllerTest()
    {
        root = std::make_shared<ViewController>();
        screen->window()->setRootViewController(root);
        // Settled so the root's view is laid out before anything is presented over it.
        screen->settle();
    }
    // The root is detached in the destructor body, before the members are destroyed, so the window
    // lets go of it and anything it presents while the screen still exists.
    ~MoviePlayerViewControllerTest() override { screen->window()->setRootViewController(nullptr); }

    std::shared_ptr<MoviePlayerViewController> present()
    {
        auto player = std::make_shared<MoviePlayerViewController>("http://127.0.0.1:9/clip.mp4");
        EXPECT_FALSE(engineOf(*player->moviePlayer()).isLoading()) << "nothing plays before it is on screen";
        root->presentModalViewController(player, true);
        // Half a second on the screen's clock lets the animated presentation finish, which also
        // starts the loading that the tests expect.
        screen->wait(0.5);
        return player;
    }

    test::Screen screen;
    std::shared_ptr<ViewController> root;
};

TEST_F(MoviePlayerViewControllerTest, ThePictureFillsTheScreenOverBlack)
{
    auto player = present();
    auto& movie = *player->moviePlayer();
    EXPECT_EQ(movie.contentURL(), "http://127.0.0.1:9/clip.mp4");
    EXPECT_EQ(movie.controlStyle(), MovieControlStyle::Fullscreen);
    EXPECT_EQ(player->view()->backgroundColour(), Colour::black());
    EXPECT_EQ(movie.view()->superview(), player->view().get());
    EXPECT_EQ(movie.view()->frame(), player->view()->bounds());
    // On screen the stream is loading but not yet playing; becomePlayable is what starts it.
    EXPECT_TRUE(engineOf(movie).isLoading()) << "plays once on screen";
    engineOf(movie).becomePlayable(30);
    EXPECT_TRUE(engineOf(movie).isPlaying());
}

TEST_F(MoviePlayerViewControllerTest, ItClosesHoweverPlaybackEnds)
{
    struct Case {
        const char* what;
        std::function<void(MoviePlayerViewController&)> end;
        MovieFinishReason reason;
    };
    // Two endings come from the engine. Two come from the user, a tap on Done and the Escape key,
    // and both must report UserExited.
    const Case cases[] = {
        {"played to its end", [](MoviePlayerViewController& p) { engineOf(*p.moviePlayer()).finishPlaying(); }, MovieFinishReason::PlaybackEnded},
        {"could not play", [](MoviePlayerViewController& p) { engineOf(*p.moviePlayer()).fail("no decoder"); }, MovieFinishReason::PlaybackError},
        {"Done", [this](MoviePlayerViewController& p) {
             // The tap point is the centre of the Done button converted to window coordinates.
             Rect done = p.doneButton()->convertRectTo(p.doneButton()->bounds(), nullptr);
             screen->tap({done.midX(), done.midY()});
         }, MovieFinishReason::UserExited},
        {"Escape", [this](MoviePlayerViewController&) { EXPECT_TRUE(screen->pressKey("Escape")); }, MovieFinishReason::UserExited},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto player = present();
        auto& engine = engineOf(*player->moviePlayer());
        engine.becomePlayable(30);
        // Left empty unless the notice arrives, so a missing notice compares unequal to the
        // expected reason.
        std::optional<MovieFinishReason> heard;
        auto subscription = NotificationCenter::defaultCenter().addObserver(
            moviePlayerPlaybackDidFinishNotification, player->moviePlayer().get(),
            [&](const Notification& notice) { heard = std::any_cast<MovieFinishReason>(notice.userInfo); });
        c.end(*player);
        // Ended before the wait so no later notice writes into this iteration's heard.
        subscription.reset();
        EXPECT_EQ(heard, c.reason);
        EXPECT_FALSE(engine.isPlaying());
        // Waits for the dismissal to run; afterwards the root presents nothing and the player's
        // view is out of the hierarchy.
        screen->wait(0.5);
        EXPECT_FALSE(root->modalViewController());
        EXPECT_FALSE(player->view()->superview());
    }
}

} // namespace
} // namespace kw
