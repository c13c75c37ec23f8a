#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/media/MoviePlayer.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

// A player without a media engine: records what it was told and lets a test play the engine's
// part (the stream becomes ready, plays to its end, fails) with the notices the desktop one sends,
// in its order: play() asks for the stream, and playing starts once it is ready (the load-state
// notice first); stop() lets the stream go without a finished notice, so the next play() waits
// for it to be ready again, as does one after a failure. While it plays, the position moves with
// the run loop's clock (the manual one in tests), up to the duration.
class HeadlessMoviePlayer final : public MoviePlayerBackend {
public:
    explicit HeadlessMoviePlayer(MoviePlayerClient& client);
    HeadlessMoviePlayer(const HeadlessMoviePlayer&) = delete;
    HeadlessMoviePlayer& operator=(const HeadlessMoviePlayer&) = delete;

    void setContentURL(const std::string& url) override;
    void play() override;
    void pause() override;
    void stop() override;
    std::optional<double> duration() const override { return m_duration; }
    double currentPlaybackTime() const override;
    bool isSeekable() const override { return m_ready && m_duration.has_value(); }
    void seek(double seconds) override;
    void* nativeHandle() const override { return nullptr; }

    const std::string& contentURL() const { return m_url; }
    bool isPlaying() const { return m_playing; }
    // play() asked for the stream and it is not ready yet.
    bool isLoading() const { return m_wantsPlay && !m_ready; }

    // The engine's part.
    void becomePlayable(double duration);
    void finishPlaying();
    void fail(const std::string& error);

private:
    // False when the client let the player (and so this backend) go from inside the notice.
    bool setPlaying(bool playing, MoviePlaybackState state);
    // The position now, from which playing (if it is) goes on.
    void setPosition(double seconds);
    template<typename Call>
    bool tell(Call&& call)
    {
        auto alive = weak_from_this();
        call();
        return !alive.expired();
    }

    MoviePlayerClient& m_client;
    std::string m_url;
    std::optional<double> m_duration;
    double m_position = 0;
    // When the stream last started playing, on the run loop's clock.
    RunLoop::TimePoint m_playingSince;
    bool m_ready = false;
    bool m_wantsPlay = false;
    bool m_playing = false;
    MoviePlaybackState m_state = MoviePlaybackState::Stopped;
};

class HeadlessMoviePlayerProvider final : public MoviePlayerProvider {
public:
    std::unique_ptr<MoviePlayerBackend> createMoviePlayer(MoviePlayerClient& client) override;
};

} // namespace kw
