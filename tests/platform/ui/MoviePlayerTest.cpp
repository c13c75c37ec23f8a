/*
 * Tests of MoviePlayer run on the headless backend. Each test creates a player, reaches its
 * HeadlessMoviePlayer through engineOf and steps it by hand with becomePlayable, finishPlaying or
 * fail. A NoticeLog records the movie notices posted to the default centre as short strings. The
 * tests compare the whole ordered list, so an extra, missing or reordered notice fails. The Ending
 * table runs the same checks once for a clean finish and once for a failure.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/headless/HeadlessMoviePlayer.h"
#include "platform/ui/media/MoviePlayer.h"

#include <any>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kw {
namespace {

HeadlessMoviePlayer& engineOf(MoviePlayer& player)
{
    // The downcast is unchecked: it holds only while the player's backend really is a
    // HeadlessMoviePlayer, which every test here needs in order to drive loading and finishing
    // itself.
    return static_cast<HeadlessMoviePlayer&>(player.backend());
}

// Every movie notice from any sender, as "<sender>:load", "<sender>:state:<n>" and
// "<sender>:finish:<n>", where the sender is "a" or "b" (the players the test names) or "?".
class NoticeLog {
public:
    // The players are only compared by address, never dereferenced, and may be null; b defaults to
    // null so a one-player test calls its player "a".
    NoticeLog(const MoviePlayer* a, const MoviePlayer* b = nullptr)
        : m_a(a)
        , m_b(b)
    {
        auto& centre = NotificationCenter::defaultCenter();
        m_subscriptions.push_back(centre.addObserver(moviePlayerLoadStateDidChangeNotification, nullptr, [this](const Notification& notice) {
            lines.push_back(sender(notice) + ":load");
        }));
        m_subscriptions.push_back(centre.addObserver(moviePlayerPlaybackStateDidChangeNotification, nullptr, [this](const Notification& notice) {
            // The state is read when the notice is delivered, so the line records the state after
            // the change, e.g. "a:state:" plus the Playing value right after becomePlayable.
            auto* player = static_cast<const MoviePlayer*>(notice.object);
            lines.push_back(sender(notice) + ":state:" + std::to_string(static_cast<int>(player->playbackState())));
        }));
        m_subscriptions.push_back(centre.addObserver(moviePlayerPlaybackDidFinishNotification, nullptr, [this](const Notification& notice) {
            // std::any_cast throws std::bad_any_cast if the finish notice's userInfo does not hold
            // a MovieFinishReason, so a wrongly typed reason fails the test.
            lines.push_back(sender(notice) + ":finish:" + std::to_string(static_cast<int>(std::any_cast<MovieFinishReason>(notice.userInfo))));
        }));
    }
    // The observer lambdas capture this, so a copy would hold subscriptions that still write into
    // the original's lines; copying is therefore deleted.
    NoticeLog(const NoticeLog&) = delete;
    NoticeLog& operator=(const NoticeLog&) = delete;

    // Public so tests can compare whole sequences and clear it between phases.
    std::vector<std::string> lines;

private:
    std::string sender(const Notification& notice) const
    {
        // The null check keeps a notice without an object from matching an m_a or m_b that is
        // itself null; such notices read "?".
        if (notice.object && notice.object == m_a)
            return "a";
        if (notice.object && notice.object == m_b)
            return "b";
        return "?";
    }
    const MoviePlayer* m_a;
    const MoviePlayer* m_b;
    // Held here so the subscriptions end when the log is destroyed, before the lambdas' this would
    // dangle.
    std::vector<NotificationCenter::Subscription> m_subscriptions;
};

// The enum values are turned into strings once so expected lines are built by concatenation; no
// test depends on the numbers themselves.
const std::string playing = std::to_string(static_cast<int>(MoviePlaybackState::Playing));
const std::string paused = std::to_string(static_cast<int>(MoviePlaybackState::Paused));
const std::string stopped = std::to_string(static_cast<int>(MoviePlaybackState::Stopped));
const std::string ended = std::to_string(static_cast<int>(MovieFinishReason::PlaybackEnded));
const std::string failed = std::to_string(static_cast<int>(MovieFinishReason::PlaybackError));

// One way a playing stream ends: a label for SCOPED_TRACE, the step applied to the engine, and the
// finish reason string it should post.
struct Ending {
    const char* what;
    std::function<void(HeadlessMoviePlayer&)> end;
    std::string reason;
};

const Ending endings[] = {
    {"plays to its end", [](HeadlessMoviePlayer& engine) { engine.finishPlaying(); }, ended},
    {"fails", [](HeadlessMoviePlayer& engine) { engine.fail("no decoder"); }, failed},
};

TEST(MoviePlayer, NoticesComeFromThePlayerInOrderWithTheFinishReason)
{
    for (auto& ending : endings) {
        SCOPED_TRACE(ending.what);
        auto a = MoviePlayer::create("http://example.com/a.mp3");
        auto b = MoviePlayer::create("http://example.com/b.mp3");
        NoticeLog log(a.get(), b.get());
        auto& engine = engineOf(*a);
        EXPECT_EQ(engine.contentURL(), "http://example.com/a.mp3");

        a->play();
        // Playing waits for the stream.
        EXPECT_TRUE(engine.isLoading());
        // Until the stream is playable the state stays Stopped and nothing is posted.
        EXPECT_EQ(a->playbackState(), MoviePlaybackState::Stopped);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_FALSE(a->duration());

        engine.becomePlayable(12.5);
        EXPECT_EQ(a->loadState(), MovieLoadState::PlaythroughOK);
        EXPECT_EQ(a->playbackState(), MoviePlaybackState::Playing);
        EXPECT_EQ(a->duration(), 12.5);

        // The end posts the Stopped state before the finish notice, as the expected list shows.
        ending.end(engine);
        EXPECT_EQ(a->playbackState(), MoviePlaybackState::Stopped);
        EXPECT_FALSE(engine.isPlaying());
        // The other player said nothing.
        EXPECT_EQ(log.lines, (std::vector<std::string>{"a:load", "a:state:" + playing, "a:state:" + stopped, "a:finish:" + ending.reason}));
    }
}

TEST(MoviePlayer, PauseAndStopChangeTheStateWithoutAFinishedNotice)
{
    auto player = MoviePlayer::create("file:///music/a.wav");
    NoticeLog log(player.get());
    auto& engine = engineOf(*player);

    // Paused before the stream is ready, it does not start when it is.
    player->play();
    // A pause while still loading cancels the pending start. Once playable, only "a:load" is
    // posted and no Playing or Paused state follows, so the log's first state line comes from the
    // play at the next step.
    player->pause();
    engine.becomePlayable(30);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    player->play();
    player->pause();
    player->play();
    player->stop();
    // Stopping rewinds the time to 0 but keeps the known duration of 30.
    EXPECT_EQ(player->currentPlaybackTime(), 0);
    EXPECT_EQ(player->duration(), 30);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"a:load", "a:state:" + playing, "a:state:" + paused, "a:state:" + playing, "a:state:" + stopped}));

    // After a stop the stream is loaded again before playing goes on.
    log.lines.clear();
    // After a stop, play opens the stream again, so a second "a:load" precedes Playing.
    player->play();
    EXPECT_TRUE(engine.isLoading());
    engine.becomePlayable(30);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"a:load", "a:state:" + playing}));
}

TEST(MoviePlayer, PlaysAgainAfterItsEndAndRetriesAfterAFailure)
{
    auto player = MoviePlayer::create("file:///music/a.wav");
    NoticeLog log(player.get());
    auto& engine = engineOf(*player);
    player->play();
    engine.becomePlayable(3);
    engine.finishPlaying();
    // Finishing leaves the time at the end, 3, rather than rewinding it.
    EXPECT_EQ(player->currentPlaybackTime(), 3);
    // The ended stream is still there: no new load.
    log.lines.clear();
    // Play after a clean end reuses the loaded stream: only the Playing state, no load notice.
    player->play();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"a:state:" + playing}));
    engine.fail("gone");
    // A failed one is opened again.
    log.lines.clear();
    // After a failure the stream is opened again: loading, then "a:load" and Playing.
    player->play();
    EXPECT_TRUE(engine.isLoading());
    engine.becomePlayable(3);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"a:load", "a:state:" + playing}));
}

TEST(MoviePlayer, AnotherAddressStopsThePlayerAndStartsOver)
{
    auto player = MoviePlayer::create("file:///music/a.wav");
    NoticeLog log(player.get());
    auto& engine = engineOf(*player);
    player->play();
    engine.becomePlayable(3);
    // A new address goes to the engine and resets the state to Stopped, the load state to Unknown
    // and the duration to empty. The last notice still comes from "a" because the player object is
    // the same.
    player->setContentURL("file:///music/b.wav");
    EXPECT_EQ(engine.contentURL(), "file:///music/b.wav");
    EXPECT_EQ(player->contentURL(), "file:///music/b.wav");
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_EQ(player->loadState(), MovieLoadState::Unknown);
    EXPECT_FALSE(player->duration());
    player->play();
    EXPECT_TRUE(engine.isLoading());
    EXPECT_EQ(log.lines.back(), "a:state:" + stopped);
}

// For every ending and every notice type, an observer of that notice drops the test's reference to
// the player while handling it. The player must then be destroyed, with the observer hearing
// exactly one notice.
TEST(MoviePlayer, APlayerReleasedByAnObserverDuringANoticeIsGoneQuietly)
{
    const char* notices[] = {moviePlayerLoadStateDidChangeNotification, moviePlayerPlaybackStateDidChangeNotification,
                             moviePlayerPlaybackDidFinishNotification};
    for (auto& ending : endings) {
        for (const char* notice : notices) {
            SCOPED_TRACE(std::string(ending.what) + " " + notice);
            auto player = MoviePlayer::create("file:///music/a.wav");
            std::weak_ptr<MoviePlayer> watch = player;
            auto& engine = engineOf(*player);
            int heard = 0;
            // Observing only this player as sender, so another object's notice cannot trigger the
            // reset.
            auto subscription = NotificationCenter::defaultCenter().addObserver(notice, player.get(), [&](const Notification&) {
                ++heard;
                player.reset();
            });
            // The raw view pointer is taken while the player is still held; the headless backend
            // gives the view no native handle.
            auto* view = player->view().get();
            EXPECT_EQ(view->nativeHandle(), nullptr);
            player->play();
            // Each step is the engine's; once the player is gone there is nothing left to drive.
            engine.becomePlayable(3);
            // For the load and state notices the player is already gone after becomePlayable, so
            // the ending is applied only when the finish notice is the one watched.
            if (!watch.expired())
                ending.end(engine);
            EXPECT_TRUE(watch.expired());
            EXPECT_EQ(heard, 1);
            // Ended before the next iteration, since the lambda captures this iteration's locals
            // by reference.
            subscription.reset();
        }
    }
}

} // namespace
} // namespace kw
