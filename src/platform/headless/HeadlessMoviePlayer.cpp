/*
 * Simulates the engine with three flags: play was requested, the stream is ready, and the clock is
 * running. Playing starts only when the first two meet, in play() or becomePlayable(). The
 * position is a base plus the run-loop time elapsed since m_playingSince, so each state change
 * first folds the elapsed time into the base through setPosition. Client notices go through
 * tell(), which reports whether this object survived the call.
 */
#include "platform/headless/HeadlessMoviePlayer.h"

#include <algorithm>
#include <chrono>

namespace kw {

HeadlessMoviePlayer::HeadlessMoviePlayer(MoviePlayerClient& client)
    : m_client(client)
{
}

void HeadlessMoviePlayer::setContentURL(const std::string& url)
{
    m_url = url;
    m_ready = false;
    m_wantsPlay = false;
    m_duration.reset();
    // With the clock stopped, the fold in setPlaying keeps exactly this position instead of adding
    // elapsed time.
    m_playing = false;
    setPosition(0);
    setPlaying(false, MoviePlaybackState::Stopped);
}

void HeadlessMoviePlayer::play()
{
    // Without a URL there is no stream to ask for, so the request is not remembered.
    if (m_url.empty())
        return;
    m_wantsPlay = true;
    if (m_ready)
        setPlaying(true, MoviePlaybackState::Playing);
}

void HeadlessMoviePlayer::pause()
{
    m_wantsPlay = false;
    if (m_playing)
        setPlaying(false, MoviePlaybackState::Paused);
}

void HeadlessMoviePlayer::stop()
{
    m_wantsPlay = false;
    m_ready = false;
    m_playing = false;
    setPosition(0);
    setPlaying(false, MoviePlaybackState::Stopped);
}

void HeadlessMoviePlayer::becomePlayable(double duration)
{
    m_ready = true;
    m_duration = duration;
    // If the client released the player from within the notice, this object is gone and no member
    // may be touched.
    if (!tell([&] { m_client.loadStateChanged(MovieLoadState::PlaythroughOK); }))
        return;
    // The client may have paused or stopped from the notice.
    if (m_wantsPlay && m_ready)
        setPlaying(true, MoviePlaybackState::Playing);
}

void HeadlessMoviePlayer::finishPlaying()
{
    m_wantsPlay = false;
    // Without a known duration the position stays where the clock has it. With one, it jumps to
    // the end: a 30 s stream reports 30 even when finished at 12 s.
    if (m_duration) {
        m_playing = false;
        setPosition(*m_duration);
    }
    // The finished notice is sent only if the state notice left this object alive. An already
    // Stopped player still gets it, since setPlaying returns true when the state is unchanged.
    if (setPlaying(false, MoviePlaybackState::Stopped))
        m_client.playbackFinished(MovieFinishReason::PlaybackEnded, {});
}

void HeadlessMoviePlayer::fail(const std::string& error)
{
    m_wantsPlay = false;
    m_ready = false;
    if (setPlaying(false, MoviePlaybackState::Stopped))
        m_client.playbackFinished(MovieFinishReason::PlaybackError, error);
}

double HeadlessMoviePlayer::currentPlaybackTime() const
{
    double position = m_position;
    if (m_playing)
        position += std::chrono::duration<double>(RunLoop::main()->now() - m_playingSince).count();
    // Capped at the duration: a base of 10 s plus 25 s of playing on a 30 s stream reads 30.
    return m_duration ? std::min(position, *m_duration) : position;
}

void HeadlessMoviePlayer::setPosition(double seconds)
{
    m_position = seconds;
    m_playingSince = RunLoop::main()->now();
}

void HeadlessMoviePlayer::seek(double seconds)
{
    // Seeking needs a ready stream with a known duration, and targets clamp to 0 through the
    // duration: -5 on a 30 s stream goes to 0.
    if (isSeekable())
        setPosition(std::clamp(seconds, 0.0, *m_duration));
}

bool HeadlessMoviePlayer::setPlaying(bool playing, MoviePlaybackState state)
{
    // Folds elapsed play time into the base before the flag changes, so a pause keeps the reached
    // position and a resume counts from now.
    setPosition(currentPlaybackTime());
    m_playing = playing;
    // An unchanged state sends no notice and counts as still alive.
    if (state == m_state)
        return true;
    m_state = state;
    return tell([&] { m_client.playbackStateChanged(state); });
}

std::unique_ptr<MoviePlayerBackend> HeadlessMoviePlayerProvider::createMoviePlayer(MoviePlayerClient& client)
{
    return std::make_unique<HeadlessMoviePlayer>(client);
}

} // namespace kw
