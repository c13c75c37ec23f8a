#pragma once

#include "platform/ui/core/View.h"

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

// Which controls the player's view shows over the picture: none (an intro movie that plays by
// itself), or play/pause, times and progress in a strip or along a full screen's bottom edge.
enum class MovieControlStyle {
    None,
    Embedded,
    Fullscreen,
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

// One stream as a backend plays it: GStreamer on the desktop, a recorder headless. Its player holds
// it by a shared pointer, so that a backend calling its client can tell, through weak_from_this(),
// whether the client let the player (and it) go meanwhile.
class MoviePlayerBackend : public std::enable_shared_from_this<MoviePlayerBackend> {
public:
    virtual ~MoviePlayerBackend() = default;
    virtual void setContentURL(const std::string& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Seconds; none while unknown.
    virtual std::optional<double> duration() const = 0;
    virtual double currentPlaybackTime() const = 0;
    // Whether seek() can move within the stream now (a prepared file, not a live stream).
    virtual bool isSeekable() const { return false; }
    // Moves to `seconds` from the start, keeping the playback state.
    virtual void seek(double) { }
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
class MovieControlsView;

// Where a player shows: a native view the screen puts in its tree (inside an audio strip, or
// filling a full-screen player screen) showing the picture, with the toolkit's controls drawn
// over it (play/pause, times, progress), so audio shows that it plays and can be paused.
class MoviePlayerView : public View {
public:
    explicit MoviePlayerView(MoviePlayer& player);
    ~MoviePlayerView() override;
    bool isNativeView() const override { return true; }
    void* nativeHandle() const override;

    const std::shared_ptr<MovieControlsView>& controls() const { return m_controls; }

protected:
    void layoutSubviews() override;

private:
    friend class MoviePlayer;
    // The player is going: the view may live on in a tree, showing nothing and inert.
    void detach();

    MoviePlayer* m_player;
    std::shared_ptr<MovieControlsView> m_controls;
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
    bool isSeekable() const;
    void seek(double seconds);
    MovieControlStyle controlStyle() const { return m_controlStyle; }
    void setControlStyle(MovieControlStyle style);

    // The player's view, made on first request.
    const std::shared_ptr<MoviePlayerView>& view();
    MoviePlayerBackend& backend() const { return *m_backend; }

private:
    explicit MoviePlayer(std::string contentURL);
    void loadStateChanged(MovieLoadState state) override;
    void playbackStateChanged(MoviePlaybackState state) override;
    void playbackFinished(MovieFinishReason reason, const std::string& error) override;

    std::string m_contentURL;
    std::shared_ptr<MoviePlayerBackend> m_backend;
    std::shared_ptr<MoviePlayerView> m_view;
    MovieLoadState m_loadState = MovieLoadState::Unknown;
    MoviePlaybackState m_playbackState = MoviePlaybackState::Stopped;
    MovieControlStyle m_controlStyle = MovieControlStyle::Embedded;
};

} // namespace kw
