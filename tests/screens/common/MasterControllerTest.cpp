/*
 * Tests MasterController's sliding navigation bar and its audio and video playback on a headless
 * screen whose clock moves only through screen.wait and screen.settle. ModuleScreen builds a white
 * list over the whole view and, when asked, a hidden 18-point strip that it registers as the audio
 * view. showInNavigation puts it inside a NavigationController set as the window's root. Playback
 * is steered through the HeadlessMoviePlayer behind each MoviePlayer: the tests make it playable,
 * finish it or fail it, then check the loading box, the strip and which object still holds the
 * player. Loop passes clear the window root so each pass starts from a fresh screen.
 */
#include "ViewsFixture.h"

#include "feed/model/Link.h"
#include "platform/headless/HeadlessMoviePlayer.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/media/MoviePlayer.h"
#include "screens/common/MasterController.h"
#include "screens/media/CustomActivityView.h"
#include "screens/media/FullScreenMovieViewController.h"

#include <algorithm>
#include <functional>

namespace kw {
namespace {

// The static cast assumes every player in these tests runs on the headless backend, whose controls
// let a test decide when a stream loads, ends or fails.
HeadlessMoviePlayer& engineOf(MoviePlayer& player)
{
    return static_cast<HeadlessMoviePlayer&>(player.backend());
}

// A module screen with an audio strip along its bottom, as the feed list has.
class ModuleScreen : public MasterController {
public:
    explicit ModuleScreen(bool withAudioStrip)
        : m_withAudioStrip(withAudioStrip)
    {
    }
    void viewDidLoad() override
    {
        // The base runs first and builds its own views, the loading box among them. The list and
        // strip go in after it, so the audio test checks that the box is still brought above them
        // when shown.
        MasterController::viewDidLoad();
        // The list goes in after the base made its box, as the feed screens do.
        auto list = std::make_shared<View>(view()->bounds());
        list->setBackgroundColour(Colour::white());
        view()->addSubview(list);
        if (m_withAudioStrip) {
            // Pinned to the bottom edge: its top sits 18 above the view's bottom, and it is a
            // fixed 320 wide.
            auto strip = std::make_shared<View>(Rect {0, view()->bounds().height() - 18, 320, 18});
            // Starts hidden; starting audio shows it, and finishing or failing hides it again.
            strip->setHidden(true);
            view()->addSubview(strip);
            setAudioView(strip);
        }
    }

private:
    bool m_withAudioStrip;
};

class MasterControllerTest : public test::ViewsTest {
protected:
    std::shared_ptr<ModuleScreen> showInNavigation(bool withAudioStrip = true)
    {
        auto module = std::make_shared<ModuleScreen>(withAudioStrip);
        navigation = std::make_shared<NavigationController>(module);
        screen.window()->setRootViewController(navigation);
        // Settling lets the navigation controller load and lay out the module's view before a test
        // reads bars or frames.
        screen.settle();
        return module;
    }

    // An enclosure link of type audio/mpeg with no length given.
    static Link audioLink(const char* href) { return Link(href, "enclosure", "audio/mpeg", std::nullopt); }

    std::shared_ptr<NavigationController> navigation;
};

// The bar is 44 tall and moves over about a second. Calling hide or show again in the same
// direction neither restarts nor doubles the move.
TEST_F(MasterControllerTest, NavigationBarSlidesUpAndBackInOneSecond)
{
    auto module = showInNavigation();
    auto bar = navigation->navigationBar();
    Rect shown = bar->frame();
    EXPECT_FALSE(module->isNavigationBarHidden());

    module->toggleNavigationBarView();
    EXPECT_TRUE(module->isNavigationBarHidden());
    auto names = Animation::runningAnimationNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "hideNavigationBarView"), names.end());
    screen.wait(0.5);
    // After the wait, update pushes the running animation's current state into the frames so the
    // half-way position can be read.
    Animation::update();
    EXPECT_GT(bar->frame().y(), shown.y() - 44);
    EXPECT_LT(bar->frame().y(), shown.y());
    // Hiding again while it moves changes nothing: the bar goes up by its height once.
    module->hideNavigationBarView();
    screen.wait(0.6);
    // If the bar rests at y 20, hidden it sits at y −24, still full width and 44 tall.
    EXPECT_EQ(bar->frame(), (Rect {0, shown.y() - 44, shown.width(), 44}));
    module->hideNavigationBarView();
    screen.wait(1.1);
    EXPECT_EQ(bar->frame().y(), shown.y() - 44);

    module->toggleNavigationBarView();
    EXPECT_FALSE(module->isNavigationBarHidden());
    names = Animation::runningAnimationNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "showNavigationBarView"), names.end());
    screen.wait(1.1);
    EXPECT_EQ(bar->frame(), shown);
    module->showNavigationBarView();
    screen.wait(1.1);
    EXPECT_EQ(bar->frame(), shown);

    // Turned back half-way up, it comes back to where it rests, not half a bar lower.
    module->hideNavigationBarView();
    screen.wait(0.5);
    module->showNavigationBarView();
    screen.wait(1.1);
    EXPECT_EQ(bar->frame(), shown);
    EXPECT_TRUE(module->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight));
}

// With no navigation controller above it, toggling has no bar to move. The hidden flag stays false
// and no animation is started.
TEST_F(MasterControllerTest, WithoutANavigationStackNothingSlides)
{
    auto module = std::make_shared<ModuleScreen>(false);
    screen.window()->setRootViewController(module);
    module->toggleNavigationBarView();
    EXPECT_FALSE(module->isNavigationBarHidden());
    EXPECT_TRUE(Animation::runningAnimationNames().empty());
}

TEST_F(MasterControllerTest, AudioShowsTheLoadingBoxUntilTheStreamLoads)
{
    // The loading box works the same with or without a strip; only where the player's view goes
    // differs.
    for (bool withStrip : {true, false}) {
        SCOPED_TRACE(withStrip ? "with an audio strip" : "without an audio strip");
        auto module = showInNavigation(withStrip);
        auto& box = module->customActivityView();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isHidden());
        EXPECT_EQ(box->label()->text(), "Loading Audio...");

        module->playAudioWithLink(audioLink("http://127.0.0.1:9/episode.mp3"));
        auto player = module->moviePlayer();
        ASSERT_TRUE(player);
        EXPECT_EQ(player->contentURL(), "http://127.0.0.1:9/episode.mp3");
        EXPECT_TRUE(engineOf(*player).isLoading());
        EXPECT_FALSE(box->isHidden());
        Rect area = module->view()->bounds();
        // The box is 150 by 150 and centred: in a view 320 wide its left edge is at x 85.
        EXPECT_EQ(box->frame(), (Rect {area.midX() - 75, area.midY() - 75, 150, 150}));
        EXPECT_EQ(module->view()->subviews().back(), box) << "over the list added after it";
        // The device turning while the stream starts leaves the box in the middle.
        Rect portrait = module->view()->frame();
        // A 480 by 206 landscape frame moves the bounds' centre to (240, 103), and the box must
        // follow it.
        module->view()->setFrame({portrait.x(), portrait.y(), 480, 206});
        EXPECT_EQ(box->center(), module->view()->bounds().center());
        module->view()->setFrame(portrait);
        if (withStrip) {
            auto& strip = module->audioView();
            EXPECT_FALSE(strip->isHidden());
            // ASSERT so the frame check below never runs against a player view placed somewhere
            // else.
            ASSERT_EQ(player->view()->superview(), strip.get());
            EXPECT_EQ(player->view()->frame(), strip->bounds());
            snapshot("audio-loading");
        } else {
            EXPECT_FALSE(player->view()->superview()) << "no controls to show";
        }

        // Becoming playable alone hides the box and starts playback, with no further call from the
        // test.
        engineOf(*player).becomePlayable(120);
        EXPECT_TRUE(box->isHidden());
        EXPECT_TRUE(engineOf(*player).isPlaying());

        engineOf(*player).finishPlaying();
        EXPECT_EQ(module->moviePlayer(), player) << "kept until the next playback";
        EXPECT_FALSE(player->view()->superview());
        if (withStrip) {
            EXPECT_TRUE(module->audioView()->isHidden());
        }
        // Clearing the root lets the next pass replace the navigation controller from a clean
        // window.
        screen.window()->setRootViewController(nullptr);
    }
}

// Starting a second link stops and detaches the first player, shows the box again and puts the new
// player's view in the strip.
TEST_F(MasterControllerTest, ASecondAudioLinkStopsTheFirst)
{
    auto module = showInNavigation();
    module->playAudioWithLink(audioLink("http://127.0.0.1:9/one.mp3"));
    auto first = module->moviePlayer();
    engineOf(*first).becomePlayable(60);
    ASSERT_TRUE(module->customActivityView()->isHidden());

    module->playAudioWithLink(audioLink("http://127.0.0.1:9/two.mp3"));
    auto second = module->moviePlayer();
    ASSERT_NE(second, first);
    EXPECT_FALSE(engineOf(*first).isPlaying());
    EXPECT_FALSE(first->view()->superview());
    EXPECT_FALSE(module->customActivityView()->isHidden()) << "the box shows again for the new stream";
    EXPECT_EQ(second->view()->superview(), module->audioView().get());

    // The old player finishing late says nothing about the new one.
    engineOf(*first).finishPlaying();
    EXPECT_EQ(second->view()->superview(), module->audioView().get());
    EXPECT_FALSE(module->customActivityView()->isHidden());
    engineOf(*second).becomePlayable(60);
    EXPECT_TRUE(module->customActivityView()->isHidden());
}

// A failure clears the screen the same way a finish does: the box and strip are hidden and the
// player's view is detached.
TEST_F(MasterControllerTest, AStreamThatFailsEndsCleanly)
{
    auto module = showInNavigation();
    module->playAudioWithLink(audioLink("http://127.0.0.1:9/missing.mp3"));
    auto player = module->moviePlayer();
    engineOf(*player).fail("could not resolve the address");
    EXPECT_TRUE(module->customActivityView()->isHidden()) << "nothing is loading any more";
    EXPECT_TRUE(module->audioView()->isHidden());
    EXPECT_FALSE(player->view()->superview());

    // The next playback starts afresh.
    module->playAudioWithLink(audioLink("http://127.0.0.1:9/episode.mp3"));
    EXPECT_FALSE(module->customActivityView()->isHidden());
    engineOf(*module->moviePlayer()).becomePlayable(10);
    EXPECT_TRUE(module->customActivityView()->isHidden());
}

// The player is watched through a weak_ptr so the test holds no reference to it. Dropping the
// root, the navigation controller and the module, then settling, must free the player and empty
// the strip.
TEST_F(MasterControllerTest, AScreenThatGoesAwayStopsItsPlayer)
{
    auto module = showInNavigation();
    module->playAudioWithLink(audioLink("http://127.0.0.1:9/episode.mp3"));
    std::weak_ptr<MoviePlayer> player = module->moviePlayer();
    engineOf(*player.lock()).becomePlayable(60);
    auto strip = module->audioView();
    screen.window()->setRootViewController(nullptr);
    navigation.reset();
    module.reset();
    screen.settle();
    EXPECT_TRUE(player.expired());
    EXPECT_TRUE(strip->subviews().empty());
}

// Each case ends the video a different way. Every ending must dismiss the presented screen within
// half a second and leave the player free to be released.
TEST_F(MasterControllerTest, VideoPlaysFullScreenAndClosesWhenItEnds)
{
    struct Case {
        const char* what;
        std::function<void(HeadlessMoviePlayer&)> end;
    };
    const Case cases[] = {
        {"plays to its end", [](HeadlessMoviePlayer& engine) { engine.finishPlaying(); }},
        {"cannot be played", [](HeadlessMoviePlayer& engine) { engine.fail("no decoder for video/mp4"); }},
        {"is left with Done", [this](HeadlessMoviePlayer&) { screen.tap({42, 46}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto module = showInNavigation();
        module->playAudioWithLink(audioLink("http://127.0.0.1:9/episode.mp3"));
        module->playVideoWithLink(Link("http://127.0.0.1:9/clip.mp4", "enclosure", "video/mp4", std::nullopt));
        // The audio player is released and the strip hidden before the full-screen controller is
        // presented.
        EXPECT_FALSE(module->moviePlayer()) << "the audio player is let go; the full-screen screen owns its own";
        EXPECT_TRUE(module->audioView()->isHidden());
        auto presented = std::dynamic_pointer_cast<FullScreenMovieViewController>(module->modalViewController());
        ASSERT_TRUE(presented);
        auto player = presented->moviePlayer();
        EXPECT_EQ(player->contentURL(), "http://127.0.0.1:9/clip.mp4");
        // Loading waits until the presented screen is up: not at once, but by half a second later.
        EXPECT_FALSE(engineOf(*player).isLoading()) << "it plays once on screen";
        screen.wait(0.5);
        EXPECT_TRUE(engineOf(*player).isLoading());
        EXPECT_TRUE(presented->spinner()->isAnimating());
        engineOf(*player).becomePlayable(30);
        EXPECT_TRUE(engineOf(*player).isPlaying());
        EXPECT_FALSE(presented->spinner()->isAnimating());
        // The picture fills the whole presented screen.
        auto& root = presented->view();
        EXPECT_EQ(player->view()->superview(), root.get());
        EXPECT_EQ(player->view()->frame(), root->bounds());
        // The presented root fills the 320 by 460 area below the window's top 20 points.
        EXPECT_EQ(root->frame(), (Rect {0, 20, 320, 460}));
        snapshot("video-full-screen");

        c.end(engineOf(*player));
        screen.wait(0.5);
        EXPECT_FALSE(module->modalViewController()) << "closed itself";
        EXPECT_FALSE(engineOf(*player).isPlaying());
        EXPECT_FALSE(root->superview());
        std::weak_ptr<MoviePlayer> gone = player;
        presented.reset();
        player.reset();
        screen.settle();
        // Once the test's own references are gone, nothing else may keep the full-screen player
        // alive.
        EXPECT_TRUE(gone.expired());
        screen.window()->setRootViewController(nullptr);
    }
}

} // namespace
} // namespace kw
