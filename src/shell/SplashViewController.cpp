/*
 * Plays the bundled intro video over a white view and reports the end of playback once, through
 * the callback given at construction. viewDidLoad either starts a MoviePlayer and subscribes to
 * its finish notification, or, when the resource is not found, posts the finish for later. Both
 * routes meet in moviePlayBackDidFinish, which drops the subscription and clears the callback
 * before calling it. The destructor stops a player that is still running.
 */
#include "shell/SplashViewController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/View.h"
#include "platform/ui/media/MoviePlayer.h"

namespace kw {

namespace {

std::string fileURL(const std::filesystem::path& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path.string()) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_'
                     || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

} // namespace

SplashViewController::SplashViewController(std::function<void()> finished)
    : m_finished(std::move(finished))
{
}

SplashViewController::~SplashViewController()
{
    if (m_moviePlayer)
        m_moviePlayer->stop();
}

void SplashViewController::viewDidLoad()
{
    auto& root = view();
    root->setBackgroundColour(Colour::white());

    auto path = Paths::resource(movieResource);
    if (!path) {
        KW_LOG("no intro video %@: going on without it", std::string(movieResource));
        // Not from inside the view's loading: the window is still putting this screen up.
        postWhileAlive(weak_from_this(), [](ViewController& self) { static_cast<SplashViewController&>(self).moviePlayBackDidFinish(); });
        return;
    }

    m_moviePlayer = MoviePlayer::create(fileURL(*path));
    // An intro plays through on its own: no controls over it.
    m_moviePlayer->setControlStyle(MovieControlStyle::None);
    // The observer holds only a weak pointer, so a notification that arrives after the screen is
    // gone calls nothing.
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    m_observer = NotificationCenter::defaultCenter().addObserver(moviePlayerPlaybackDidFinishNotification, m_moviePlayer.get(),
                                                                 [weakSelf](const Notification&) {
                                                                     if (auto self = std::static_pointer_cast<SplashViewController>(weakSelf.lock()))
                                                                         self->moviePlayBackDidFinish();
                                                                 });
    auto& movieView = m_moviePlayer->view();
    movieView->setFrame(root->bounds());
    movieView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    movieView->setBackgroundColour(Colour::white());
    movieView->setContentMode(ContentMode::ScaleAspectFill);
    root->addSubview(movieView);
    m_moviePlayer->play();
}

void SplashViewController::moviePlayBackDidFinish()
{
    m_observer.reset();
    // Once only, whatever the player says afterwards.
    auto finished = std::move(m_finished);
    // A moved-from std::function is left in an unspecified state, so it is cleared explicitly;
    // hasFinished depends on it being empty.
    m_finished = nullptr;
    if (finished)
        finished();
}

} // namespace kw
