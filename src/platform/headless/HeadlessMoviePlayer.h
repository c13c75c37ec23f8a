#pragma once

#include "platform/ui/MoviePlayer.h"

#include <optional>
#include <string>

namespace kw {

// A player without a media engine: records what it was told and lets a test play the engine's
// part (the stream starts loading, plays to its end, fails) with the notices the real one sends.
class HeadlessMoviePlayer final : public MoviePlayerBackend {
public:
    explicit HeadlessMoviePlayer(MoviePlayerClient& client);

    void setContentURL(const std::string& url) override { m_url = url; }
    void play() override;
    void pause() override;
    void stop() override;
    std::optional<double> duration() const override { return m_duration; }
    double currentPlaybackTime() const override { return m_position; }
    void* nativeHandle() const override { return nullptr; }

    const std::string& contentURL() const { return m_url; }
    bool isPlaying() const { return m_playing; }

    // The engine's part.
    void becomePlayable(double duration);
    void finishPlaying();
    void fail(const std::string& error);

private:
    MoviePlayerClient& m_client;
    std::string m_url;
    std::optional<double> m_duration;
    double m_position = 0;
    bool m_playing = false;
};

class HeadlessMoviePlayerProvider final : public MoviePlayerProvider {
public:
    std::unique_ptr<MoviePlayerBackend> createMoviePlayer(MoviePlayerClient& client) override;
};

} // namespace kw
