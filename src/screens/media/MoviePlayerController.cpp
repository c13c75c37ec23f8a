#include "screens/media/MoviePlayerController.h"

#include "app/BundleInfo.h"
#include "app/NetworkCheck.h"
#include "feed/model/Link.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/media/MoviePlayer.h"
#include "screens/media/CustomActivityView.h"

#include <mutex>

namespace kw {

namespace {

std::mutex s_lock;
// The player lives as long as the process and is never destroyed: at exit the platform it plays
// on is already gone, and stopping it then would reach into freed backends.
std::shared_ptr<MoviePlayerController>& s_player = *new std::shared_ptr<MoviePlayerController>();

constexpr double activityBoxSize = 150;

// The application's name as the bundle gives it (CFBundleName); "(null)" without one, as a
// missing text prints.
std::string applicationName()
{
    auto info = BundleInfo::read(Paths::bundleFolder());
    if (info && info->name)
        return *info->name;
    return "(null)";
}

} // namespace

std::shared_ptr<MoviePlayerController> MoviePlayerController::getMoviePlayer()
{
    std::lock_guard lock(s_lock);
    if (!s_player)
        s_player = std::shared_ptr<MoviePlayerController>(new MoviePlayerController());
    return s_player;
}

void MoviePlayerController::resetForTesting()
{
    std::shared_ptr<MoviePlayerController> gone;
    {
        std::lock_guard lock(s_lock);
        gone = std::move(s_player);
    }
}

MoviePlayerController::MoviePlayerController()
    // No media yet: the player idles until the first play gives it an address.
    : m_moviePlayer(MoviePlayer::create("http://"))
    , m_customActivityView(std::make_shared<CustomActivityView>("Loading Media..."))
{
    auto& view = m_moviePlayer->view();
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    m_customActivityView->setHidden(true);
}

MoviePlayerController::~MoviePlayerController()
{
    m_moviePlayer->stop();
    m_moviePlayer->view()->removeFromSuperview();
    m_customActivityView->removeFromSuperview();
}

void MoviePlayerController::stopObserving()
{
    m_loadStateObserver.reset();
    m_finishedObserver.reset();
}

void MoviePlayerController::hideActivityView()
{
    m_loadStateObserver.reset();
    m_customActivityView->setHidden(true);
}

void MoviePlayerController::playVideoWithLink(const Link& link, const std::shared_ptr<View>& videoView)
{
    m_link = std::make_shared<Link>(link);
    m_moviePlayer->stop();
    // The last play's notices are no longer ours to act on.
    stopObserving();

    if (!link.isHttpLiveStreaming() && !NetworkCheck::hasWiFi() && !link.isAudio()) {
        m_offeredHref = link.href().value_or("");
        auto alert = AlertView::create(stringWithFormat(wifiAlertTitle, applicationName()), std::string(wifiAlertMessage),
                                       weak_from_this(), std::string("OK"), {"Cancel"});
        alert->show();
        return;
    }

    // Without an address there is nothing to load, and a box saying "Loading Media..." would stay
    // up with nothing coming.
    std::string href = link.href().value_or("");
    if (href.empty()) {
        KW_LOG("movie url %@", href);
        m_customActivityView->setHidden(true);
        return;
    }

    if (auto& window = Application::shared().keyWindow()) {
        Rect area = window->bounds();
        m_customActivityView->setFrame(
            {area.midX() - activityBoxSize / 2, area.midY() - activityBoxSize / 2, activityBoxSize, activityBoxSize});
        window->addSubview(m_customActivityView);
        window->bringSubviewToFront(*m_customActivityView);
        m_customActivityView->setHidden(false);
    }

    KW_LOG("movie url %@", href);

    auto& centre = NotificationCenter::defaultCenter();
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    const void* player = m_moviePlayer.get();
    auto& playerView = m_moviePlayer->view();
    playerView->removeFromSuperview();
    if (videoView) {
        playerView->setFrame(videoView->bounds());
        videoView->addSubview(playerView);
        videoView->bringSubviewToFront(*playerView);
    }
    m_loadStateObserver = centre.addObserver(moviePlayerLoadStateDidChangeNotification, player, [weak](const Notification&) {
        if (auto self = weak.lock())
            self->hideActivityView();
    });
    m_finishedObserver = centre.addObserver(moviePlayerPlaybackDidFinishNotification, player, [weak](const Notification&) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_moviePlayer->view()->removeFromSuperview();
        self->m_finishedObserver.reset();
        // A stream that could not be played ends before its first load state: the box goes too.
        self->hideActivityView();
    });

    m_moviePlayer->setContentURL(href);
    m_moviePlayer->play();
}

void MoviePlayerController::clickedButtonAtIndex(AlertView& alertView, int buttonIndex)
{
    if (buttonIndex == alertView.cancelButtonIndex() && !m_offeredHref.empty())
        Application::shared().openURL(m_offeredHref);
}

} // namespace kw
