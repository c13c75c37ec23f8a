/*
 * Playback controls for a MoviePlayer held by weak pointer, drawn as a bar along the bottom:
 * play/pause button, elapsed time, a track showing progress that takes seek taps, and time
 * remaining. The controls observe the player's playback-state, load-state and finish notices; each
 * one runs update, which copies state, time and duration into the subviews, and scheduleUpdates,
 * which keeps a one-shot timer going only while the player plays and the view is in a window.
 * Button taps and track taps call back into togglePlayback and seekTo. detach drops notices, timer
 * and player, after which update shows a disabled, zeroed bar.
 */
#include "platform/ui/media/MovieControls.h"

#include "platform/ui/controls/Label.h"
#include "platform/ui/drawing/Font.h"
#include "platform/ui/drawing/TextLayout.h"
#include "platform/ui/media/MoviePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kw {

namespace {

// Below this bar height the text is the strip's small size.
constexpr double compactBarHeight = 24;
// Text size below compactBarHeight, and at full size.
constexpr double compactFontSize = 9.5;
constexpr double fullFontSize = 12;
// Spacing unit between the bar's pieces.
constexpr double gap = 4;

} // namespace

// Non-finite input shows as "0:00"; the magnitude is capped at 1e12 so the cast to long long fits.
// 3725.4 gives "1:02:05", 65 gives "1:05" and -5 gives "-0:05"; minutes are padded only when hours
// show.
std::string formatPlaybackTime(double seconds)
{
    if (!std::isfinite(seconds))
        seconds = 0;
    bool negative = seconds < 0;
    // Whole seconds, as a clock shows them: 41.9 seconds played is still "0:41".
    auto total = static_cast<long long>(std::floor(std::min(std::fabs(seconds), 1e12)));
    long long hours = total / 3600;
    long long minutes = total / 60 % 60;
    long long secs = total % 60;
    char text[40];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", negative ? "-" : "", hours, minutes, secs);
    else
        std::snprintf(text, sizeof text, "%s%lld:%02lld", negative ? "-" : "", minutes, secs);
    return text;
}

MoviePlayPauseButton::MoviePlayPauseButton()
{
    // Not opaque, so the bar behind shows around the glyph.
    setOpaque(false);
}

void MoviePlayPauseButton::setShowsPause(bool showsPause)
{
    if (showsPause == m_showsPause)
        return;
    m_showsPause = showsPause;
    setNeedsDisplay();
}

void MoviePlayPauseButton::drawRect(GraphicsContext& context, const Rect&)
{
    const Rect& b = bounds();
    // The glyph is a square half the smaller side: 22 in a 44x44 button; a zero-sized button draws
    // nothing.
    double side = std::min(b.width(), b.height()) * 0.5;
    if (side <= 0)
        return;
    // Dimmed while pressed.
    Colour colour = isHighlighted() ? Colour::white(0.7) : Colour::white();
    double left = b.midX() - side / 2;
    double top = b.midY() - side / 2;
    if (m_showsPause) {
        // Two bars, each a third of the glyph's width.
        double bar = side / 3;
        context.fillRect({left, top, bar, side}, colour);
        // Bars at both edges of the square leave a third of it between them.
        context.fillRect({left + side - bar, top, bar, side}, colour);
    } else {
        // A triangle pointing right, nudged right so it looks centred.
        double nudge = side / 10;
        // For side 22 the triangle spans 2.2 to 22 across the square, about its visual centre.
        context.fillPath(Path()
                             .moveTo({left + nudge, top})
                             .lineTo({left + nudge + side * 0.9, b.midY()})
                             .lineTo({left + nudge, top + side})
                             .close(),
                         colour);
    }
}

MovieTrackView::MovieTrackView()
{
    setOpaque(false);
}

void MovieTrackView::setProgress(std::optional<double> progress)
{
    // An empty optional means unknown length; NaN or infinity become 0, and values are clamped to
    // 0..1 before the comparison so a redraw happens only on a real change.
    if (progress)
        progress = std::clamp(std::isfinite(*progress) ? *progress : 0.0, 0.0, 1.0);
    if (progress == m_progress)
        return;
    m_progress = progress;
    setNeedsDisplay();
}

void MovieTrackView::setBarHeight(double height)
{
    if (height == m_barHeight)
        return;
    m_barHeight = height;
    setNeedsDisplay();
}

void MovieTrackView::drawRect(GraphicsContext& context, const Rect&)
{
    const Rect& b = bounds();
    if (b.width() <= 0)
        return;
    // A pill the full width, centred vertically, m_barHeight tall.
    Rect bar{b.minX(), b.midY() - m_barHeight / 2, b.width(), m_barHeight};
    context.fillRoundedRect(bar, m_barHeight / 2, Colour::white(1, 0.35));
    // At zero or unknown progress only the translucent track is drawn.
    if (m_progress && *m_progress > 0) {
        Rect played = bar;
        played.size.width = bar.width() * *m_progress;
        context.fillRoundedRect(played, m_barHeight / 2, Colour::white());
    }
}

void MovieTrackView::touchesEnded(const TouchList& touches, const Event&)
{
    // Seeks on lift, using the first touch and only if it ends inside the track; a width of 200
    // and x 50 seeks to 0.25.
    if (!m_seekHandler || touches.empty() || bounds().width() <= 0)
        return;
    Point at = touches.front()->locationInView(this);
    if (!pointInside(at))
        return;
    m_seekHandler(std::clamp((at.x - bounds().minX()) / bounds().width(), 0.0, 1.0));
}

MovieControlsView::MovieControlsView(std::weak_ptr<MoviePlayer> player)
    : m_player(std::move(player))
{
    setOpaque(false);

    // Subviews are added in left-to-right order: button, elapsed, track, remaining.
    m_bar = std::make_shared<View>();
    m_bar->setOpaque(false);
    m_bar->setBackgroundColour(Colour::white(0.05, 0.8));
    addSubview(m_bar);

    m_button = std::make_shared<MoviePlayPauseButton>();
    m_button->addTarget(ControlEventTouchUpInside, [this](Control&) { togglePlayback(); });
    m_bar->addSubview(m_button);

    auto makeLabel = [&](TextAlignment alignment) {
        auto label = std::make_shared<Label>();
        label->setTextColour(Colour::white());
        label->setTextAlignment(alignment);
        // Text that does not fit is clipped, not wrapped or shortened.
        label->setLineBreakMode(LineBreakMode::Clip);
        m_bar->addSubview(label);
        return label;
    };
    m_elapsed = makeLabel(TextAlignment::Right);
    m_track = std::make_shared<MovieTrackView>();
    m_track->setSeekHandler([this](double fraction) { seekTo(fraction); });
    m_bar->addSubview(m_track);
    m_remaining = makeLabel(TextAlignment::Left);

    // Shows the current state at once; the timer waits for didMoveToWindow, since scheduleUpdates
    // needs a window.
    observe();
    update();
}

void MovieControlsView::detach()
{
    // After this the button is disabled and the remaining time hidden, since update finds no
    // player.
    m_playerNotices.clear();
    m_timer.cancel();
    m_player.reset();
    update();
}

void MovieControlsView::observe()
{
    auto player = m_player.lock();
    // A player already gone leaves the view with no notices; it shows the empty state.
    if (!player)
        return;
    auto& centre = NotificationCenter::defaultCenter();
    auto changed = [this](const Notification&) {
        update();
        scheduleUpdates();
    };
    // Only notices sent by this player are observed; the returned tokens stay in m_playerNotices
    // until detach clears them.
    for (const char* notice : {moviePlayerPlaybackStateDidChangeNotification, moviePlayerLoadStateDidChangeNotification, moviePlayerPlaybackDidFinishNotification})
        m_playerNotices.push_back(centre.addObserver(notice, player.get(), changed));
}

void MovieControlsView::update()
{
    auto player = m_player.lock();
    bool playing = player && player->playbackState() == MoviePlaybackState::Playing;
    m_button->setShowsPause(playing);
    // Disabled with no player; the pause glyph shows only in the Playing state.
    m_button->setEnabled(player != nullptr);

    // Negative times read as 0 and a missing duration as 0.
    double elapsed = player ? std::max(0.0, player->currentPlaybackTime()) : 0;
    // The length, or 0 while it is unknown (or nonsense).
    double length = player ? player->duration().value_or(0) : 0;
    if (!(std::isfinite(length) && length > 0))
        length = 0;
    bool known = length > 0;
    // Elapsed never exceeds the length, so progress stays at most 1.
    if (known)
        elapsed = std::min(elapsed, length);

    // Streams of an hour or more need room for the hours.
    bool longTimes = std::max(elapsed, length) >= 3600;
    // The switch to hours changes the widest time, so the labels need new widths.
    if (longTimes != m_longTimes) {
        m_longTimes = longTimes;
        setNeedsLayout();
    }
    m_elapsed->setText(formatPlaybackTime(elapsed));
    // The time left counts down as a clock does: a second is left until all of it has gone (a
    // thousandth spared for the stream's rounding), so halfway through a two-second clip reads
    // "-0:01", not "-0:00".
    double left = std::max(0.0, std::ceil(length - elapsed - 0.001));
    m_remaining->setText(known ? "-" + formatPlaybackTime(left) : std::string());
    m_remaining->setHidden(!known);
    m_track->setProgress(known ? std::optional<double>(elapsed / length) : std::nullopt);
}

void MovieControlsView::scheduleUpdates()
{
    auto player = m_player.lock();
    // The timer runs only while playing and on screen; otherwise it is cancelled.
    bool wanted = player && player->playbackState() == MoviePlaybackState::Playing && window();
    if (!wanted) {
        m_timer.cancel();
        return;
    }
    // Notices arriving while a timer waits do not start a second one.
    if (m_timer.isActive())
        return;
    // One-shot timers, restarted each time: a repeating update that stops by itself once the
    // player stops playing or the controls leave the screen.
    m_timer.start(updateInterval, [this] {
        update();
        scheduleUpdates();
    });
}

void MovieControlsView::didMoveToWindow()
{
    // Entering a window starts the timer if playing; leaving it, with no window, cancels it.
    update();
    scheduleUpdates();
}

void MovieControlsView::togglePlayback()
{
    auto player = m_player.lock();
    if (!player)
        return;
    // Notices from play() or pause() may release the player: hold it until we are done.
    if (player->playbackState() == MoviePlaybackState::Playing)
        player->pause();
    else
        player->play();
    // detach may have run during the notices; then the view is not refreshed here.
    if (m_player.lock()) {
        update();
        scheduleUpdates();
    }
}

void MovieControlsView::seekTo(double fraction)
{
    auto player = m_player.lock();
    // Ignored unless the player can seek and has a positive duration; 0.25 of a 120-second movie
    // seeks to 30 seconds.
    if (!player || !player->isSeekable())
        return;
    auto duration = player->duration();
    if (!duration || !(*duration > 0))
        return;
    player->seek(fraction * *duration);
    if (m_player.lock())
        update();
}

Rect MovieControlsView::barRectForBounds(const Rect& bounds)
{
    // The bar runs along the bottom, no taller than maximumBarHeight.
    double height = std::min(bounds.height(), maximumBarHeight);
    return {bounds.minX(), bounds.maxY() - height, bounds.width(), height};
}

std::shared_ptr<View> MovieControlsView::hitTest(Point point, const Event* event)
{
    auto hit = View::hitTest(point, event);
    // Touches on the view's own empty area fall through to what lies behind; only its subviews
    // take hits.
    return hit.get() == this ? nullptr : hit;
}

void MovieControlsView::layoutSubviews()
{
    Rect barFrame = barRectForBounds(bounds());
    m_bar->setFrame(barFrame);
    double h = barFrame.height();
    double w = barFrame.width();
    // A bar under 24 points gets 9.5-point text and a 2-point track.
    bool compact = h < compactBarHeight;
    Font font = Font::systemFont(compact ? compactFontSize : fullFontSize);
    m_elapsed->setFont(font);
    m_remaining->setFont(font);
    m_track->setBarHeight(compact ? 2 : 3);

    // The button is square, as tall as the bar; the times have room for "-88:88" (or with hours).
    double button = std::min(h, w);
    m_button->setFrame({0, 0, button, h});
    const char* widest = m_longTimes ? "-8:88:88" : "-88:88";
    // Both time labels get the width of the widest string they may show, plus 2, so the track does
    // not shift as digits change.
    double timeWidth = std::ceil(measureText(widest, font, {1000, 1000}, LineBreakMode::Clip).width) + 2;
    double x = button;
    m_elapsed->setFrame({x, 0, timeWidth, h});
    x += timeWidth + gap * 2;
    // Leaves a 4-point margin at the right edge: with w 320, h 30 and time width 40, the track
    // runs from 78 to 268 and the remaining time from 276 to 316.
    double right = w - gap * 2 - timeWidth - gap;
    m_remaining->setFrame({right + gap * 2, 0, timeWidth, h});
    m_track->setFrame({x, 0, std::max(0.0, right - x), h});
}

} // namespace kw
