#include "screens/common/MasterController.h"

#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "app/HeaderBackground.h"
#include "feed/model/Link.h"
#include "platform/foundation/Log.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/containers/NavigationController.h"
#include "platform/ui/containers/TabBar.h"
#include "platform/ui/containers/TabBarController.h"
#include "platform/ui/core/Animation.h"
#include "platform/ui/media/MoviePlayer.h"
#include "screens/media/CustomActivityView.h"
#include "screens/media/FullScreenMovieViewController.h"

#include <string>

namespace kw {

namespace {

constexpr double navigationBarSlideDuration = 1.0;
constexpr double activityBoxSize = 150;

} // namespace

MasterController::MasterController() = default;

MasterController::~MasterController()
{
    stopPlayer();
}

void MasterController::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_customActivityView = std::make_shared<CustomActivityView>("Loading Audio...");
    m_customActivityView->setHidden(true);
    view()->addSubview(m_customActivityView);
}

bool MasterController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation) const
{
    return true;
}

void MasterController::showNavigationBarView()
{
    auto* navigation = navigationController();
    if (!m_isNavigationBarHidden || !navigation)
        return;
    m_isNavigationBarHidden = false;
    slideNavigationBar(*navigation->navigationBar(), "showNavigationBarView", 0);
}

void MasterController::hideNavigationBarView()
{
    auto* navigation = navigationController();
    if (m_isNavigationBarHidden || !navigation)
        return;
    m_isNavigationBarHidden = true;
    auto& bar = *navigation->navigationBar();
    slideNavigationBar(bar, "hideNavigationBarView", -bar.frame().height());
}

void MasterController::slideNavigationBar(NavigationBar& bar, const char* name, double offset)
{
    // A bar that is moving reads where it is now, not where it is going: the place it rests at
    // when shown is taken while it stands still, so a slide reversed half-way still ends there.
    Rect frame = bar.frame();
    if (!m_shownBarY || !Animation::isAnimating(bar))
        m_shownBarY = m_isNavigationBarHidden ? frame.y() : frame.y() + frame.height();
    Animation::animate({name, navigationBarSlideDuration, 0, AnimationCurve::EaseInOut, true},
                       [&] { bar.setFrame({0, *m_shownBarY + offset, frame.width(), frame.height()}); });
}

void MasterController::toggleNavigationBarView()
{
    if (m_isNavigationBarHidden)
        showNavigationBarView();
    else
        hideNavigationBarView();
}

void MasterController::playAudioWithLink(const Link& link)
{
    auto& root = view();
    stopPlayer();

    m_moviePlayer = MoviePlayer::create(link.href().value_or(""));
    auto* player = m_moviePlayer.get();
    auto& centre = NotificationCenter::defaultCenter();
    m_finishedObserver = centre.addObserver(moviePlayerPlaybackDidFinishNotification, player,
                                            [this](const Notification& notice) { movieFinishedCallback(notice); });

    if (m_audioView) {
        auto& controls = m_moviePlayer->view();
        controls->removeFromSuperview();
        controls->setFrame(m_audioView->bounds());
        controls->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        m_audioView->setHidden(false);
        m_audioView->addSubview(controls);
        m_audioView->bringSubviewToFront(*controls);
    }
    // Only this player's stream hides the box: another player starting elsewhere (the entry
    // screen's media strip) says nothing about ours.
    m_loadStateObserver = centre.addObserver(moviePlayerLoadStateDidChangeNotification, player,
                                             [this](const Notification& notice) { playerLoadStateDidChange(notice); });

    Rect area = root->bounds();
    m_customActivityView->setFrame({area.midX() - activityBoxSize / 2, area.midY() - activityBoxSize / 2, activityBoxSize, activityBoxSize});
    // Still in the middle when the device turns while the stream starts.
    m_customActivityView->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin
                                              | AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin);
    m_customActivityView->setHidden(false);
    // The subclass's list and strips were added after the box: keep it over them.
    root->bringSubviewToFront(*m_customActivityView);

    m_moviePlayer->play();
}

void MasterController::playVideoWithLink(const Link& link)
{
    stopPlayer();
    auto player = std::make_shared<FullScreenMovieViewController>(link.href().value_or(""));
    presentModalViewController(player, true);
}

void MasterController::playerLoadStateDidChange(const Notification&)
{
    m_loadStateObserver.reset();
    if (m_customActivityView)
        m_customActivityView->setHidden(true);
}

void MasterController::movieFinishedCallback(const Notification& notification)
{
    if (m_moviePlayer && notification.object == m_moviePlayer.get()) {
        m_moviePlayer->view()->removeFromSuperview();
        if (m_audioView)
            m_audioView->setHidden(true);
    }
    m_finishedObserver.reset();
    // A stream that failed before it started loading would otherwise leave "Loading Audio..."
    // over the screen with nothing loading.
    m_loadStateObserver.reset();
    if (m_customActivityView)
        m_customActivityView->setHidden(true);
}

void MasterController::stopPlayer()
{
    // The notices of a player we let go are no longer ours.
    m_finishedObserver.reset();
    m_loadStateObserver.reset();
    if (!m_moviePlayer)
        return;
    auto player = std::move(m_moviePlayer);
    player->stop();
    // The player's view points back at it: it must leave the tree with the player.
    player->view()->removeFromSuperview();
    if (m_audioView)
        m_audioView->setHidden(true);
}

void MasterController::styleModuleBar()
{
    const Value& plist = GlobalVariables::getPlist();
    const Value& configuration = plist["configuration"];
    if (auto* navigation = navigationController()) {
        auto& bar = navigation->navigationBar();
        // The bar's own frame follows its stack, which already sits below the status bar (or at
        // the top edge when an advertisement hid it).
        if (!configuration.isAbsent())
            bar->setTintColour(readColour(configuration, "header_bg_"));
        if (hasHeaderImage(plist)) {
            setBackgroundImage(*bar, headerImage(), headerBackgroundTag);
            resetBackground(*bar, headerBackgroundTag);
            navigation->navigationItem().setTitle(std::nullopt);
        }
        bar->setTranslucent(false);
    }
    if (auto* tabs = tabBarController())
        tabs->tabBar()->setHidden(false);
}

} // namespace kw
