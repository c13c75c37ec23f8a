#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace kw {

enum class MovieLoadState {
    Unknown,
    // Enough is buffered to start.
    Playable,
    // Playing can go on to the end without stalling, as far as the player can tell.
    PlaythroughOK,
    Stalled,
};

enum class MoviePlaybackState {
    Stopped,
    Playing,
    Paused,
};

enum class MovieFinishReason {
    PlaybackEnded,
    PlaybackError,
    UserExited,
};

// The notices a player posts on the default notification centre, with the player as the object.
inline constexpr const char* moviePlayerLoadStateDidChangeNotification = "MPMoviePlayerLoadStateDidChangeNotification";
// userInfo: a MovieFinishReason.
inline constexpr const char* moviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
inline constexpr const char* moviePlayerPlaybackStateDidChangeNotification = "MPMoviePlayerPlaybackStateDidChangeNotification";

// The player's side the backend talks to, on the main thread.
class MoviePlayerClient {
public:
    virtual ~MoviePlayerClient() = default;
    virtual void loadStateChanged(MovieLoadState state) = 0;
    virtual void playbackStateChanged(MoviePlaybackState state) = 0;
    virtual void playbackFinished(MovieFinishReason reason, const std::string& error) = 0;
};

// One stream as a backend plays it: GStreamer on the desktop, a recorder headless.
class MoviePlayerBackend {
public:
    virtual ~MoviePlayerBackend() = default;
    virtual void setContentURL(const std::string& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Seconds; none while unknown.
    virtual std::optional<double> duration() const = 0;
    virtual double currentPlaybackTime() const = 0;
    // The widget showing the picture (and nothing for audio) that the desktop backend places at
    // the player view's frame; null headless.
    virtual void* nativeHandle() const = 0;
};

class MoviePlayerProvider {
public:
    virtual ~MoviePlayerProvider() = default;
    virtual std::unique_ptr<MoviePlayerBackend> createMoviePlayer(MoviePlayerClient& client) = 0;
};

class MoviePlayer;

// Where a player's picture shows: a native view the screen puts in its tree (inside an audio
// strip, or filling a full-screen player screen).
class MoviePlayerView : public View {
public:
    explicit MoviePlayerView(MoviePlayer& player);
    bool isNativeView() const override { return true; }
    void* nativeHandle() const override;

private:
    MoviePlayer* m_player;
};

// Plays an address (http, https, file; HTTP live streams) as audio or video. Posts the load-state,
// playback-state and playback-finished notices above; a stream that cannot be played ends with
// the finished notice and reason PlaybackError. Main thread.
class MoviePlayer : public std::enable_shared_from_this<MoviePlayer>, private MoviePlayerClient {
public:
    static std::shared_ptr<MoviePlayer> create(const std::string& contentURL);
    ~MoviePlayer() override;

    const std::string& contentURL() const { return m_contentURL; }
    void setContentURL(const std::string& url);
    void play();
    void pause();
    void stop();
    MovieLoadState loadState() const { return m_loadState; }
    MoviePlaybackState playbackState() const { return m_playbackState; }
    std::optional<double> duration() const;
    double currentPlaybackTime() const;

    // The player's view, made on first request.
    const std::shared_ptr<MoviePlayerView>& view();
    MoviePlayerBackend& backend() const { return *m_backend; }

private:
    explicit MoviePlayer(std::string contentURL);
    void loadStateChanged(MovieLoadState state) override;
    void playbackStateChanged(MoviePlaybackState state) override;
    void playbackFinished(MovieFinishReason reason, const std::string& error) override;

    std::string m_contentURL;
    std::unique_ptr<MoviePlayerBackend> m_backend;
    std::shared_ptr<MoviePlayerView> m_view;
    MovieLoadState m_loadState = MovieLoadState::Unknown;
    MoviePlaybackState m_playbackState = MoviePlaybackState::Stopped;
};

} // namespace kw
