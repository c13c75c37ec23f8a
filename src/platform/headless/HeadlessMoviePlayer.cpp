#include "platform/headless/HeadlessMoviePlayer.h"

namespace kw {

HeadlessMoviePlayer::HeadlessMoviePlayer(MoviePlayerClient& client)
    : m_client(client)
{
}

void HeadlessMoviePlayer::play()
{
    if (m_playing)
        return;
    m_playing = true;
    m_client.playbackStateChanged(MoviePlaybackState::Playing);
}

void HeadlessMoviePlayer::pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_client.playbackStateChanged(MoviePlaybackState::Paused);
}

void HeadlessMoviePlayer::stop()
{
    bool wasPlaying = m_playing;
    m_playing = false;
    m_position = 0;
    if (wasPlaying)
        m_client.playbackStateChanged(MoviePlaybackState::Stopped);
}

void HeadlessMoviePlayer::becomePlayable(double duration)
{
    m_duration = duration;
    m_client.loadStateChanged(MovieLoadState::PlaythroughOK);
}

void HeadlessMoviePlayer::finishPlaying()
{
    m_playing = false;
    if (m_duration)
        m_position = *m_duration;
    m_client.playbackStateChanged(MoviePlaybackState::Stopped);
    m_client.playbackFinished(MovieFinishReason::PlaybackEnded, {});
}

void HeadlessMoviePlayer::fail(const std::string& error)
{
    m_playing = false;
    m_client.playbackStateChanged(MoviePlaybackState::Stopped);
    m_client.playbackFinished(MovieFinishReason::PlaybackError, error);
}

std::unique_ptr<MoviePlayerBackend> HeadlessMoviePlayerProvider::createMoviePlayer(MoviePlayerClient& client)
{
    return std::make_unique<HeadlessMoviePlayer>(client);
}

} // namespace kw
