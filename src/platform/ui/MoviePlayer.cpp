/*
 * Wraps a movie backend made by the current platform. Play, pause, stop, timing queries and URL
 * changes go straight to the backend. The backend reports load state, playback state and finishing
 * back to the player, which records the state and reposts it as a notification with itself as
 * sender. The view is made on first request and asks the backend for its native handle.
 */
#include "platform/ui/MoviePlayer.h"

#include "platform/Platform.h"
#include "platform/foundation/NotificationCenter.h"

namespace kw {

MoviePlayerView::MoviePlayerView(MoviePlayer& player)
    : m_player(&player)
{
    setBackgroundColour(Colour::black());
}

void* MoviePlayerView::nativeHandle() const
{
    // A view with no player has no native handle to give.
    return m_player ? m_player->backend().nativeHandle() : nullptr;
}

std::shared_ptr<MoviePlayer> MoviePlayer::create(const std::string& contentURL)
{
    // Created through shared_ptr because the backend callbacks call shared_from_this.
    return std::shared_ptr<MoviePlayer>(new MoviePlayer(contentURL));
}

MoviePlayer::MoviePlayer(std::string contentURL)
    : m_contentURL(std::move(contentURL))
    , m_backend(Platform::current()->moviePlayers()->createMoviePlayer(*this))
{
    m_backend->setContentURL(m_contentURL);
}

MoviePlayer::~MoviePlayer() = default;

void MoviePlayer::setContentURL(const std::string& url)
{
    m_contentURL = url;
    // A new URL resets the load state to Unknown until the backend reports on the new content.
    m_loadState = MovieLoadState::Unknown;
    m_backend->setContentURL(url);
}

void MoviePlayer::play()
{
    m_backend->play();
}

void MoviePlayer::pause()
{
    m_backend->pause();
}

void MoviePlayer::stop()
{
    m_backend->stop();
}

std::optional<double> MoviePlayer::duration() const
{
    return m_backend->duration();
}

double MoviePlayer::currentPlaybackTime() const
{
    return m_backend->currentPlaybackTime();
}

const std::shared_ptr<MoviePlayerView>& MoviePlayer::view()
{
    if (!m_view)
        m_view = std::make_shared<MoviePlayerView>(*this);
    return m_view;
}

void MoviePlayer::loadStateChanged(MovieLoadState state)
{
    m_loadState = state;
    // An observer may drop the last reference to the player.
    auto self = shared_from_this();
    NotificationCenter::defaultCenter().post(moviePlayerLoadStateDidChangeNotification, this);
}

void MoviePlayer::playbackStateChanged(MoviePlaybackState state)
{
    // A repeated playback state is dropped, while every load state report is posted.
    if (state == m_playbackState)
        return;
    m_playbackState = state;
    auto self = shared_from_this();
    NotificationCenter::defaultCenter().post(moviePlayerPlaybackStateDidChangeNotification, this);
}

void MoviePlayer::playbackFinished(MovieFinishReason reason, const std::string&)
{
    auto self = shared_from_this();
    NotificationCenter::defaultCenter().post(moviePlayerPlaybackDidFinishNotification, this, reason);
}

} // namespace kw
