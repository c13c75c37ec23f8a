/*
 * Implements the player and its view. The player forwards each command and query to a backend made
 * by the current platform's provider, and the backend reports back through the client methods,
 * which record the state and post the matching notice on the default centre. view() makes the view
 * on first request; the view keeps a raw pointer to the player, and its controls get a weak one.
 * The player's destructor detaches the view, and a control-style change reaches the controls only
 * once the view exists.
 */
#include "platform/ui/media/MoviePlayer.h"

#include "platform/Platform.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/media/MovieControls.h"

namespace kw {

MoviePlayerView::MoviePlayerView(MoviePlayer& player)
    : m_player(&player)
    , m_controls(std::make_shared<MovieControlsView>(player.weak_from_this()))
{
    setBackgroundColour(Colour::black());
    m_controls->setHidden(player.controlStyle() == MovieControlStyle::None);
    addSubview(m_controls);
}

MoviePlayerView::~MoviePlayerView() = default;

void MoviePlayerView::layoutSubviews()
{
    m_controls->setFrame(bounds());
}

void MoviePlayerView::detach()
{
    m_player = nullptr;
    m_controls->detach();
}

void* MoviePlayerView::nativeHandle() const
{
    return m_player ? m_player->backend().nativeHandle() : nullptr;
}

std::shared_ptr<MoviePlayer> MoviePlayer::create(const std::string& contentURL)
{
    // make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<MoviePlayer>(new MoviePlayer(contentURL));
}

MoviePlayer::MoviePlayer(std::string contentURL)
    : m_contentURL(std::move(contentURL))
    , m_backend(Platform::current()->moviePlayers()->createMoviePlayer(*this))
{
    m_backend->setContentURL(m_contentURL);
}

MoviePlayer::~MoviePlayer()
{
    // The view may outlive us in a screen's tree; it must not reach back into a freed player.
    if (m_view)
        m_view->detach();
}

void MoviePlayer::setContentURL(const std::string& url)
{
    m_contentURL = url;
    // A new address sets the load state back to Unknown until the backend reports again; no notice
    // is posted for this reset.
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

bool MoviePlayer::isSeekable() const
{
    return m_backend->isSeekable();
}

void MoviePlayer::seek(double seconds)
{
    m_backend->seek(seconds);
}

void MoviePlayer::setControlStyle(MovieControlStyle style)
{
    m_controlStyle = style;
    if (m_view)
        m_view->controls()->setHidden(style == MovieControlStyle::None);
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
    // A repeated playback state is dropped, so observers hear only changes; load-state reports are
    // posted even when repeated.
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
