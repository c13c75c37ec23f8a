#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/core/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw {

class Label;
class MoviePlayer;

// "0:42", "12:05", "1:02:03": a playback time in whole seconds (negative times get a minus).
std::string formatPlaybackTime(double seconds);

// The round-cornered play/pause button at the bar's left; its glyph is drawn, not an image, so it
// scales with the bar. Shows the pause glyph while `showsPause`.
class MoviePlayPauseButton : public Control {
public:
    MoviePlayPauseButton();
    bool showsPause() const { return m_showsPause; }
    void setShowsPause(bool showsPause);

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    bool m_showsPause = false;
};

// The thin progress track: the played part filled. Taps report the fraction of the track they
// landed on, when seeking is possible.
class MovieTrackView : public View {
public:
    MovieTrackView();
    // 0...1, or none when the length is unknown (a live stream): an empty track.
    std::optional<double> progress() const { return m_progress; }
    void setProgress(std::optional<double> progress);
    // The height of the drawn bar, centred in the bounds (the bounds are taller, for fingers).
    double barHeight() const { return m_barHeight; }
    void setBarHeight(double height);
    void setSeekHandler(std::function<void(double fraction)> handler) { m_seekHandler = std::move(handler); }

    void touchesEnded(const TouchList& touches, const Event& event) override;

protected:
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    std::optional<double> m_progress;
    double m_barHeight = 2;
    std::function<void(double)> m_seekHandler;
};

// The controls a player's view carries: play/pause, the elapsed time, the played part of the
// stream and the time left, over a dark translucent bar. In a thin strip the bar is the whole
// view; in a taller view it runs along the bottom edge over the picture. The times follow the
// player while it plays (a few times a second, only while playing and on screen) and on its
// playback-state notices.
class MovieControlsView : public View {
public:
    explicit MovieControlsView(std::weak_ptr<MoviePlayer> player);

    // The player went away: the controls stay, inert.
    void detach();

    // Re-reads the player's state and times now.
    void update();
    // Whether the repeating update is running.
    bool isUpdating() const { return m_timer.isActive(); }

    // The bar's place in this view's bounds for a given size: all of a strip, the bottom of a screen.
    static Rect barRectForBounds(const Rect& bounds);
    static constexpr double maximumBarHeight = 36;
    static constexpr RunLoop::Duration updateInterval = std::chrono::milliseconds(250);

    const std::shared_ptr<MoviePlayPauseButton>& playPauseButton() const { return m_button; }
    const std::shared_ptr<Label>& elapsedLabel() const { return m_elapsed; }
    const std::shared_ptr<Label>& remainingLabel() const { return m_remaining; }
    const std::shared_ptr<MovieTrackView>& trackView() const { return m_track; }
    const std::shared_ptr<View>& barView() const { return m_bar; }

    // Touches that miss the bar fall through to the picture and whatever is under it.
    std::shared_ptr<View> hitTest(Point point, const Event* event) override;

protected:
    void layoutSubviews() override;
    void didMoveToWindow() override;

private:
    void togglePlayback();
    void seekTo(double fraction);
    void observe();
    // Starts or stops the repeating update to match the player and whether we are on screen.
    void scheduleUpdates();

    std::weak_ptr<MoviePlayer> m_player;
    std::shared_ptr<View> m_bar;
    std::shared_ptr<MoviePlayPauseButton> m_button;
    std::shared_ptr<Label> m_elapsed;
    std::shared_ptr<Label> m_remaining;
    std::shared_ptr<MovieTrackView> m_track;
    // Whether the times need room for hours.
    bool m_longTimes = false;
    Timer m_timer;
    // The player's state, load and finished notices; last, so they go first.
    std::vector<NotificationCenter::Subscription> m_playerNotices;
};

} // namespace kw
