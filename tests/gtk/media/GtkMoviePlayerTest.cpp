/*
 * Tests the GTK movie player with media that GStreamer pipelines write into a temporary folder
 * when the test runs. The media is reached as a file URL, as a bare path or through MediaServer, a
 * local HTTP server. Each test builds a Desktop with the GTK movie player provider, creates a
 * player, calls play, pause or stop, and turns the loop with runUntil or runFor. NoticeLog records
 * the load, state and finish notices in order, and the tests compare those lines. The video tests
 * put the player's GtkPicture in a window and render it off screen to count lit pixels. The same
 * file also checks the sound-device and accessibility-bus detection over faked folders, and the
 * routing of clicks through the screen's drag gesture.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/gtk/DesktopNoise.h"
#include "platform/gtk/DesktopWindow.h"
#include "platform/gtk/GtkMoviePlayer.h"
#include "platform/gtk/ScreenWidget.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/media/MovieControls.h"
#include "support/Desktop.h"
#include "support/TempFolder.h"
#include "support/TestHTTPServer.h"

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kw {
namespace {

// Makes a media file with GStreamer itself (plugins from base and good only), so the tests need no
// files checked in.
void makeMedia(const std::string& pipelineDescription)
{
    // gst_parse_launch needs GStreamer initialised, and these makers can run before any player has
    // started it.
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(pipelineDescription.c_str(), &error);
    ASSERT_TRUE(pipeline) << (error ? error->message : "");
    g_clear_error(&error);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks for up to 30 s. num-buffers makes each source stop, so end of stream arrives once the
    // file is written; an error message or a timeout (a null message) counts as failure.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // The pipeline goes back to the NULL state before the last unref, as GStreamer requires, so
    // the file sink lets the file go.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // Checked only after everything is released, so a failed run still frees the pipeline and the
    // bus.
    ASSERT_TRUE(ended) << pipelineDescription;
}

// About 0.46 s of tone at 44.1 kHz (1024 samples a buffer).
std::string makeShortWav(const test::TempFolder& folder)
{
    std::string path = (folder / "short.wav").string();
    // 20 buffers of 1024 samples at 44100 Hz make 20 × 1024 / 44100 ≈ 0.464 s, the duration the
    // first test expects.
    makeMedia("audiotestsrc num-buffers=20 ! audioconvert ! wavenc ! filesink location=" + path);
    return path;
}

// About 9 s, for what happens before the end.
std::string makeLongWav(const test::TempFolder& folder)
{
    std::string path = (folder / "long.wav").string();
    // 400 × 1024 / 44100 ≈ 9.29 s, long enough to pause and stop well before the end.
    makeMedia("audiotestsrc num-buffers=400 ! audioconvert ! wavenc ! filesink location=" + path);
    return path;
}

// Five seconds of colour bars as motion JPEG in AVI.
std::string makeVideo(const test::TempFolder& folder)
{
    std::string path = (folder / "bars.avi").string();
    // 150 frames at 30 frames a second give 5 s of 160×120 video; motion JPEG in AVI needs only
    // the base and good plugins.
    makeMedia("videotestsrc num-buffers=150 ! video/x-raw,width=160,height=120,framerate=30/1 ! jpegenc ! avimux ! filesink location="
              + path);
    return path;
}

// Five seconds of a ball moving over black, so any two frames differ.
std::string makeMovingVideo(const test::TempFolder& folder)
{
    std::string path = (folder / "ball.avi").string();
    // The ball pattern differs from frame to frame, which the moving-picture test relies on; plain
    // bars would look the same.
    makeMedia("videotestsrc pattern=ball num-buffers=150 ! video/x-raw,width=160,height=120,framerate=30/1 ! jpegenc ! avimux ! filesink location="
              + path);
    return path;
}

std::string fileURL(const std::string& path)
{
    // The path is prefixed as it stands, with no escaping.
    return "file://" + path;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names used to build NoticeLog's lines; "?" only for a value outside the listed enumerators.
const char* name(MovieLoadState state)
{
    switch (state) {
    case MovieLoadState::Unknown:
        return "Unknown";
    case MovieLoadState::Playable:
        return "Playable";
    case MovieLoadState::PlaythroughOK:
        return "PlaythroughOK";
    case MovieLoadState::Stalled:
        return "Stalled";
    }
    return "?";
}

const char* name(MoviePlaybackState state)
{
    switch (state) {
    case MoviePlaybackState::Stopped:
        return "Stopped";
    case MoviePlaybackState::Playing:
        return "Playing";
    case MoviePlaybackState::Paused:
        return "Paused";
    }
    return "?";
}

const char* name(MovieFinishReason reason)
{
    switch (reason) {
    case MovieFinishReason::PlaybackEnded:
        return "PlaybackEnded";
    case MovieFinishReason::PlaybackError:
        return "PlaybackError";
    case MovieFinishReason::UserExited:
        return "UserExited";
    }
    return "?";
}

// What a screen hears from one player, as "load:…", "state:…" and "finish:…" lines in order.
class NoticeLog {
public:
    // Observes the three player notices with this player as the sender, so notices from other
    // players are not logged. The raw pointer does not keep the player alive.
    explicit NoticeLog(const std::shared_ptr<MoviePlayer>& player)
        : m_player(player.get())
    {
        auto& centre = NotificationCenter::defaultCenter();
        m_subscriptions.push_back(centre.addObserver(moviePlayerLoadStateDidChangeNotification, m_player, [this](const Notification&) {
            // The state is read from the player when the notice arrives; the notice itself does
            // not carry it.
            m_lines.push_back(std::string("load:") + name(m_player->loadState()));
        }));
        m_subscriptions.push_back(centre.addObserver(moviePlayerPlaybackStateDidChangeNotification, m_player, [this](const Notification&) {
            m_lines.push_back(std::string("state:") + name(m_player->playbackState()));
        }));
        m_subscriptions.push_back(centre.addObserver(moviePlayerPlaybackDidFinishNotification, m_player, [this](const Notification& notice) {
            // The finish reason travels in userInfo; any_cast throws if it holds any other type.
            m_lines.push_back(std::string("finish:") + name(std::any_cast<MovieFinishReason>(notice.userInfo)));
        }));
    }
    // The observers capture `this`, so a copied log would leave them pointing at the original.
    NoticeLog(const NoticeLog&) = delete;
    NoticeLog& operator=(const NoticeLog&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }
    bool has(const std::string& line) const { return count(line) > 0; }
    int count(const std::string& line) const { return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), line)); }
    bool hasPrefix(const std::string& prefix) const
    {
        return std::any_of(m_lines.begin(), m_lines.end(), [&](const std::string& line) { return line.starts_with(prefix); });
    }
    // Counts every finish line, whatever its reason, so tests can wait for the first finish and
    // then check that no second one follows.
    int finishes() const
    {
        return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(), [](const std::string& line) { return line.starts_with("finish:"); }));
    }
    std::string joined() const
    {
        // Every line followed by a space, for failure messages.
        std::string all;
        for (auto& line : m_lines)
            all += line + " ";
        return all;
    }

private:
    MoviePlayer* m_player;
    std::vector<std::string> m_lines;
    std::vector<NotificationCenter::Subscription> m_subscriptions;
};

// Serves the test's files: "/short.wav" as audio, "/live.m3u8" as an HTTP live stream of MPEG
// transport stream segments (the usual kind, though these hold nothing), anything else as 404.
class MediaServer {
public:
    // m_wav is declared before m_server, so it is set before the server exists and can call serve.
    explicit MediaServer(std::string wav)
        : m_wav(std::move(wav))
        , m_server([this](const test::TestHTTPServer::Request& request, test::TestHTTPServer::Connection& connection) {
            serve(request, connection);
        })
    {
    }
    std::string url(const std::string& path) const { return m_server.url(path); }
    // Every request the server recorded, for any path; the offline test expects none at all.
    std::size_t requestCount() const { return m_server.requests().size(); }

private:
    void serve(const test::TestHTTPServer::Request& request, test::TestHTTPServer::Connection& connection)
    {
        if (request.target == "/short.wav") {
            connection.respond(200, m_wav, "audio/x-wav");
        } else if (request.target == "/live.m3u8") {
            // A finished playlist (ENDLIST) of two 2-second segments.
            connection.respond(200,
                               "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
                               "#EXTINF:2.0,\nsegment0.ts\n#EXTINF:2.0,\nsegment1.ts\n#EXT-X-ENDLIST\n",
                               "application/vnd.apple.mpegurl");
        } else if (request.target.starts_with("/segment")) {
            // Transport stream packets (sync byte, null PID) with nothing a player could decode.
            std::string packets;
            // 2000 packets of 188 bytes each, so 376000 bytes a segment.
            for (int i = 0; i < 2000; ++i) {
                std::string packet(188, '\xff');
                packet[0] = '\x47';
                packet[1] = '\x1f';
                packet[2] = '\xff';
                packet[3] = '\x10';
                packets += packet;
            }
            connection.respond(200, packets, "video/mp2t");
        } else {
            // Any other path, such as "/gone.mp3", gets a 404.
            connection.respond(404, "not here", "text/plain");
        }
    }

    std::string m_wav;
    test::TestHTTPServer m_server;
};

TEST(GtkMoviePlayer, AudioPlaysToItsEndAfterItsLoadStateFromEveryKindOfAddress)
{
    KW_REQUIRE_DISPLAY();
    test::Desktop desktop({.moviePlayers = createGtkMoviePlayerProvider()});
    test::TempFolder folder;
    std::string wav = makeShortWav(folder);
    MediaServer server(readFile(wav));

    struct Case {
        const char* what;
        std::string url;
        const char* loadState;
    };
    // Over HTTP the expected load state is Playable, not the PlaythroughOK a local file gives.
    const Case cases[] = {
        {"file URL", fileURL(wav), "load:PlaythroughOK"},
        {"bare path", wav, "load:PlaythroughOK"},
        {"http", server.url("/short.wav"), "load:Playable"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto player = MoviePlayer::create(c.url);
        NoticeLog log(player);
        player->play();
        // runUntil gives false if the condition is not met in time; the log so far becomes the
        // failure message.
        ASSERT_TRUE(desktop.runUntil([&] { return log.finishes() > 0; })) << log.joined();
        // The load state comes first, then playing, then the stop at the end and the finished notice.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{c.loadState, "state:Playing", "state:Stopped", "finish:PlaybackEnded"}));
        EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
        ASSERT_TRUE(player->duration());
        // 20 × 1024 / 44100 ≈ 0.464 s, allowed to be off by 0.05 s.
        EXPECT_NEAR(*player->duration(), 20 * 1024 / 44100.0, 0.05);
        // Nothing more arrives once it has finished.
        desktop.runFor(std::chrono::milliseconds(200));
        EXPECT_EQ(log.finishes(), 1);
    }
}

TEST(GtkMoviePlayer, PlayingAgainAfterTheEndPlaysFromTheStart)
{
    KW_REQUIRE_DISPLAY();
    test::Desktop desktop({.moviePlayers = createGtkMoviePlayerProvider()});
    test::TempFolder folder;
    auto player = MoviePlayer::create(fileURL(makeShortWav(folder)));
    NoticeLog log(player);
    player->play();
    ASSERT_TRUE(desktop.runUntil([&] { return log.finishes() == 1; })) << log.joined();
    // A second play after the end must play the file again from the start: two Playing lines and
    // two ended finishes.
    player->play();
    ASSERT_TRUE(desktop.runUntil([&] { return log.finishes() == 2; })) << log.joined();
    EXPECT_EQ(log.count("finish:PlaybackEnded"), 2);
    EXPECT_EQ(log.count("state:Playing"), 2);
    EXPECT_EQ(log.lines().back(), "finish:PlaybackEnded");
}

TEST(GtkMoviePlayer, WhatCannotBePlayedEndsWithAnErrorInsteadOfHanging)
{
    KW_REQUIRE_DISPLAY();
    test::Desktop desktop({.moviePlayers = createGtkMoviePlayerProvider()});
    test::TempFolder folder;
    std::string garbage = (folder / "garbage.mp4").string();
    {
        // A fixed seed writes the same 64 KiB on every run.
        std::mt19937 random(14);
        std::ofstream out(garbage, std::ios::binary);
        for (int i = 0; i < 64 * 1024; ++i)
            out.put(static_cast<char>(random()));
    }
    std::string empty = (folder / "empty.wav").string();
    // Opening and closing the stream leaves a zero-byte file.
    std::ofstream(empty).close();
    // An empty body: only the 404 and live-stream paths are asked of this server.
    MediaServer server("");

    struct Case {
        const char* what;
        std::string url;
    };
    const Case cases[] = {
        {"missing file", fileURL((folder / "missing.wav").string())},
        {"random bytes", fileURL(garbage)},
        {"empty file", fileURL(empty)},
        {"http 404", server.url("/gone.mp3")},
        {"nobody listening", "http://127.0.0.1:9/nothing.mp3"},
        // The good plugins' HLS demuxer (hlsdemux2) only runs inside playbin3, and the media
        // file's player uses playbin; the usual segments would need tsdemux (bad plugins) and
        // H.264/AAC decoders besides.
        {"HTTP live stream", server.url("/live.m3u8")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto player = MoviePlayer::create(c.url);
        NoticeLog log(player);
        player->play();
        // Every case has to finish rather than hang; a timeout fails here.
        ASSERT_TRUE(desktop.runUntil([&] { return log.finishes() > 0; })) << log.joined();
        EXPECT_EQ(log.lines().back(), "finish:PlaybackError") << log.joined();
        EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
        desktop.runFor(std::chrono::milliseconds(200));
        // An error must finish once only, even after the loop turns a further 200 ms.
        EXPECT_EQ(log.finishes(), 1) << log.joined();
    }
}

// Offline, a stream from the web ends with an error and the server is never asked; a file still
// plays.
TEST(GtkMoviePlayer, OfflineOnlyLocalFilesPlay)
{
    KW_REQUIRE_DISPLAY();
    // Marked offline before the Desktop is built from it.
    auto network = std::make_shared<FixedReachability>();
    network->setOffline();
    test::Desktop desktop({.moviePlayers = createGtkMoviePlayerProvider(), .reachability = network});
    test::TempFolder folder;
    std::string wav = makeShortWav(folder);
    MediaServer server(readFile(wav));
    const struct {
        std::string url;
        const char* finish;
    } cases[] = {
        {server.url("/short.wav"), "finish:PlaybackError"},
        {fileURL(wav), "finish:PlaybackEnded"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto player = MoviePlayer::create(c.url);
        NoticeLog log(player);
        player->play();
        ASSERT_TRUE(desktop.runUntil([&] { return log.finishes() > 0; })) << log.joined();
        EXPECT_EQ(log.lines().back(), c.finish) << log.joined();
        EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    }
    // Checked after both cases: the offline player must not have contacted the server at all.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(GtkMoviePlayer, PauseAndStopBeforeTheEndGiveStatesButNoFinishedNotice)
{
    KW_REQUIRE_DISPLAY();
    test::Desktop desktop({.moviePlayers = createGtkMoviePlayerProvider()});
    test::TempFolder folder;
    auto player = MoviePlayer::create(fileURL(makeLongWav(folder)));
    NoticeLog log(player);

    player->play();
    ASSERT_TRUE(desktop.runUntil([&] { return player->playbackState() == MoviePlaybackState::Playing; })) << log.joined();
    // Waits until past 0.1 s, so the position checked after the pause has something to keep.
    ASSERT_TRUE(desktop.runUntil([&] { return player->currentPlaybackTime() > 0.1; }));
    player->pause();
    ASSERT_TRUE(desktop.runUntil([&] { return player->playbackState() == MoviePlaybackState::Paused; })) << log.joined();
    EXPECT_GT(player->currentPlaybackTime(), 0.1);
    player->play();
    ASSERT_TRUE(desktop.runUntil([&] { return log.count("state:Playing") == 2; })) << log.joined();

    // stop() takes effect at once: the state and the position are checked with no loop turn in
    // between.
    player->stop();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_EQ(player->currentPlaybackTime(), 0);
    // The length stays known after the stream is let go.
    ASSERT_TRUE(player->duration());
    // 400 × 1024 / 44100 ≈ 9.29 s, within 0.1 s.
    EXPECT_NEAR(*player->duration(), 400 * 1024 / 44100.0, 0.1);
    desktop.runFor(std::chrono::milliseconds(500));
    EXPECT_EQ(log.finishes(), 0) << log.joined();
    // A stop before the end changes the state but sends no finish.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"load:PlaythroughOK", "state:Playing", "state:Paused", "state:Playing", "state:Stopped"}));

    // Stopped is not the end: it plays again from the start.
    player->play();
    // The third Playing line shows that play after a stop starts again.
    ASSERT_TRUE(desktop.runUntil([&] { return log.count("state:Playing") == 3; })) << log.joined();
    player->stop();
    // A stop before the stream is even ready cancels the play.
    player->play();
    // Stopped straight after play, with no loop turn between, so the stream never gets to Playing.
    player->stop();
    desktop.runFor(std::chrono::milliseconds(500));
    // Still three Playing lines after 500 ms: the cancelled play sent none.
    EXPECT_EQ(log.count("state:Playing"), 3) << log.joined();
    EXPECT_EQ(log.finishes(), 0) << log.joined();
}

TEST(GtkMoviePlayer, APlayerReleasedByAnObserverDuringANoticeIsGoneQuietly)
{
    KW_REQUIRE_DISPLAY();
    test::Desktop desktop({.moviePlayers = createGtkMoviePlayerProvider()});
    test::TempFolder folder;
    std::string wav = fileURL(makeShortWav(folder));
    const char* notices[] = {moviePlayerLoadStateDidChangeNotification, moviePlayerPlaybackStateDidChangeNotification,
                             moviePlayerPlaybackDidFinishNotification};
    for (const char* notice : notices) {
        SCOPED_TRACE(notice);
        auto player = MoviePlayer::create(wav);
        std::weak_ptr<MoviePlayer> watch = player;
        // The observer captures `player` by reference and resets it while the notice is being
        // sent; each notice kind is tried in its turn.
        auto subscription = NotificationCenter::defaultCenter().addObserver(notice, player.get(), [&](const Notification&) { player.reset(); });
        // Asked for so that the released player has its view to tear down as well.
        player->view();
        player->play();
        // The weak pointer expires only when no owner is left, so the observer's reset must drop
        // the last one.
        EXPECT_TRUE(desktop.runUntil([&] { return watch.expired(); }));
        // Whatever the stream still had to say is dropped.
        desktop.runFor(std::chrono::milliseconds(700));
        // Ends the observation before the next case makes a new player.
        subscription.reset();
    }
}

// What the widget draws, as rows of ARGB32 pixels; also written as a PNG to `savePNG` when given.
std::vector<unsigned char> drawnPixels(GtkWidget* widget, const char* savePNG = nullptr)
{
    // Returns nothing for a widget that has not been given a size yet.
    int width = gtk_widget_get_width(widget);
    int height = gtk_widget_get_height(widget);
    std::vector<unsigned char> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    // Snapshots what the widget currently draws, at its own size.
    GdkPaintable* drawn = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(drawn, snapshot, width, height);
    // No node means nothing was drawn; the result stays empty.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(drawn);
    if (!node)
        return pixels;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    gsk_render_node_unref(node);
    // Flushed so the drawing reaches memory before the bytes are read.
    cairo_surface_flush(surface);
    if (savePNG)
        cairo_surface_write_to_png(surface, savePNG);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Copies stride × height bytes with any row padding kept; litShare recovers the stride from
    // the size.
    pixels.assign(data, data + cairo_image_surface_get_stride(surface) * height);
    cairo_surface_destroy(surface);
    return pixels;
}

// The share of pixels that are not (nearly) black in what the widget draws.
double litShare(GtkWidget* widget, const char* savePNG)
{
    auto pixels = drawnPixels(widget, savePNG);
    if (pixels.empty())
        return 0;
    int width = gtk_widget_get_width(widget);
    int height = gtk_widget_get_height(widget);
    // For example, 307200 bytes over 240 rows give a stride of 1280, which is 320 pixels of 4
    // bytes.
    std::size_t stride = pixels.size() / static_cast<std::size_t>(height);
    int lit = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* pixel = pixels.data() + y * stride + x * 4;
            // Reads byte 3 as alpha and bytes 0 to 2 as colour, which is cairo's ARGB32 layout on
            // a little-endian machine. A pixel is lit when it is not transparent and any colour
            // byte is above 40.
            if (pixel[3] > 0 && (pixel[0] > 40 || pixel[1] > 40 || pixel[2] > 40))
                ++lit;
        }
    }
    // For example, 38400 lit pixels of 320 × 240 give 0.5.
    return static_cast<double>(lit) / (width * height);
}

TEST(GtkMoviePlayer, AVideoShowsInItsPicture)
{
    KW_REQUIRE_DISPLAY();
    test::Desktop desktop({.moviePlayers = createGtkMoviePlayerProvider()});
    test::TempFolder folder;
    auto player = MoviePlayer::create(fileURL(makeVideo(folder)));
    NoticeLog log(player);

    // The player's view is backed by a GtkPicture, whose handle is read here.
    auto* picture = static_cast<GtkWidget*>(player->view()->nativeHandle());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(GTK_IS_PICTURE(picture));
    // Asking again gives the same widget, not a new one.
    EXPECT_EQ(player->view()->nativeHandle(), picture);
    // A picture asks for no room of its own: the tree gives it the view's frame.
    int minimumWidth = -1;
    int minimumHeight = -1;
    // Minimum sizes only; they are preset to -1 so a measure that sets nothing fails the checks.
    gtk_widget_measure(picture, GTK_ORIENTATION_HORIZONTAL, -1, &minimumWidth, nullptr, nullptr, nullptr);
    gtk_widget_measure(picture, GTK_ORIENTATION_VERTICAL, -1, &minimumHeight, nullptr, nullptr, nullptr);
    EXPECT_EQ(minimumWidth, 0);
    EXPECT_EQ(minimumHeight, 0);

    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
    gtk_window_set_child(GTK_WINDOW(window), picture);
    gtk_window_present(GTK_WINDOW(window));
    // Nothing is drawn before the stream plays.
    ASSERT_TRUE(desktop.runUntil([&] { return gtk_widget_get_width(picture) > 0; }));
    EXPECT_LT(litShare(picture, nullptr), 0.01);

    player->play();
    ASSERT_TRUE(desktop.runUntil([&] { return player->playbackState() == MoviePlaybackState::Playing; })) << log.joined();
    // When set, each look is also written to that file as a PNG.
    const char* savePNG = std::getenv("KW_SAVE_VIDEO_PNG");
    // Colour bars fill most of the picture (the rest is letterbox).
    EXPECT_TRUE(desktop.runUntil([&] { return litShare(picture, savePNG) > 0.5; })) << litShare(picture, savePNG);
    player->stop();
    // Stopped, the stream is let go and the picture is empty again.
    EXPECT_LT(litShare(picture, nullptr), 0.01);
    gtk_window_destroy(GTK_WINDOW(window));
    desktop.runFor(std::chrono::milliseconds(100));
}

// The picture moves while the video plays: two looks a few frames apart differ.
TEST(GtkMoviePlayer, APlayingVideosPictureMoves)
{
    KW_REQUIRE_DISPLAY();
    test::Desktop desktop({.moviePlayers = createGtkMoviePlayerProvider()});
    test::TempFolder folder;
    auto player = MoviePlayer::create(fileURL(makeMovingVideo(folder)));
    auto* picture = static_cast<GtkWidget*>(player->view()->nativeHandle());
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
    gtk_window_set_child(GTK_WINDOW(window), picture);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(desktop.runUntil([&] { return gtk_widget_get_width(picture) > 0; }));
    player->play();
    ASSERT_TRUE(desktop.runUntil([&] { return player->playbackState() == MoviePlaybackState::Playing; }));
    // Waits for the first frame to show before timing the two looks.
    ASSERT_TRUE(desktop.runUntil([&] { return litShare(picture, nullptr) > 0.001; }));
    desktop.runFor(std::chrono::milliseconds(1500));
    // 1.5 s in, so the first frame is not the one compared.
    auto first = drawnPixels(picture);
    desktop.runFor(std::chrono::milliseconds(400));
    // 0.4 s later, which is 12 frames at 30 frames a second.
    auto second = drawnPixels(picture);
    EXPECT_NE(first, second) << "the same picture 0.4 s later";
    player->stop();
    gtk_window_destroy(GTK_WINDOW(window));
    desktop.runFor(std::chrono::milliseconds(100));
}

// A sound device is a sound server's socket or an ALSA card; a machine with neither plays media
// silently instead of trying (and complaining about) every audio output.
TEST(SoundDevice, FoundWhereASessionHasOne)
{
    test::TempFolder folder;
    auto write = [&](const std::string& name, const std::string& text) {
        // Creates any parent folders first, so a name such as "pulse-runtime/pulse/native" can be
        // written.
        std::filesystem::create_directories((folder / name).parent_path());
        std::ofstream(folder / name) << text;
        return folder / name;
    };
    auto noCards = write("no-cards", "--- no soundcards ---\n");
    auto oneCard = write("one-card", " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n                      HDA Intel PCH at 0xf7f10000 irq 33\n");
    auto pulse = folder / "pulse-runtime";
    // An empty file at "pulse/native" under this runtime folder.
    write("pulse-runtime/pulse/native", "");
    auto pipewire = folder / "pipewire-runtime";
    write("pipewire-runtime/pipewire-0", "");
    auto empty = folder / "empty-runtime";
    std::filesystem::create_directories(empty);
    struct Case {
        const char* what;
        // Built positionally below: a sound server's name, a runtime folder, then the file listing
        // sound cards.
        SoundPlaces places;
        bool found;
    };
    const Case cases[] = {
        { "nothing at all", { std::nullopt, std::nullopt, folder / "missing" }, false },
        { "no cards, no server", { std::nullopt, empty, noCards }, false },
        { "an ALSA card", { std::nullopt, empty, oneCard }, true },
        { "a PulseAudio socket", { std::nullopt, pulse, noCards }, true },
        { "a PipeWire socket", { std::nullopt, pipewire, noCards }, true },
        { "a named sound server", { std::string("tcp:speakers.local"), std::nullopt, noCards }, true },
    };
    for (auto& c : cases)
        EXPECT_EQ(hasSoundDevice(c.places), c.found) << c.what;
}

// Without an accessibility bus to find, web pages' processes are told there is none (each would
// print that it found none); with one named or a session bus to ask, they look for themselves.
TEST(AccessibilityBus, FoundNamedOrThroughASessionBus)
{
    test::TempFolder folder;
    auto session = folder / "session-runtime";
    std::filesystem::create_directories(session);
    // An empty file named "bus" in this runtime folder.
    std::ofstream(session / "bus") << "";
    auto empty = folder / "empty-runtime";
    std::filesystem::create_directories(empty);
    struct Case {
        const char* what;
        // Built positionally below: an accessibility bus address, a session bus address, then a
        // runtime folder.
        BusPlaces places;
        bool found;
    };
    const Case cases[] = {
        { "nothing at all", {}, false },
        { "a runtime folder without a bus", { std::nullopt, std::nullopt, empty }, false },
        { "a session's bus socket", { std::nullopt, std::nullopt, session }, true },
        { "a session bus address", { std::nullopt, std::string("unix:path=/run/user/1000/bus"), empty }, true },
        { "an accessibility bus address", { std::string("unix:path=/tmp/at-spi"), std::nullopt, std::nullopt }, true },
    };
    for (auto& c : cases)
        EXPECT_EQ(canFindAccessibilityBus(c.places), c.found) << c.what;
}

// A click as the screen's drag gesture receives it, at a window point.
void click(ScreenWidget& screen, Point at)
{
    // Multiplies by the zoom to turn window points into the gesture's coordinates. A begin at the
    // point and an end with offset 0, 0 makes a click with no drag.
    double zoom = screen.zoom();
    g_signal_emit_by_name(screen.dragGesture(), "drag-begin", at.x * zoom, at.y * zoom);
    g_signal_emit_by_name(screen.dragGesture(), "drag-end", 0.0, 0.0);
}

TEST(GtkMoviePlayer, TheStripsControlsTakeClicksOverThePicture)
{
    KW_REQUIRE_DISPLAY();
    test::Desktop desktop({.moviePlayers = createGtkMoviePlayerProvider()});
    test::TempFolder folder;
    auto player = MoviePlayer::create(fileURL(makeLongWav(folder)));
    // 320 × 480; the strip below sits at its bottom, since 462 + 18 = 480.
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    auto& view = player->view();
    view->setFrame({0, 462, 320, 18});
    window->addSubview(view);
    auto shown = std::make_unique<DesktopWindow>(window, "Player strip");
    shown->present();
    auto* picture = static_cast<GtkWidget*>(view->nativeHandle());
    // Waits until the picture has moved into the screen's widget and been given a width.
    ASSERT_TRUE(desktop.runUntil([&] { return gtk_widget_get_parent(picture) == shown->screen().widget() && gtk_widget_get_width(picture) > 0; }));

    // The picture covers the strip but takes no input: the drawn button gets the click.
    auto& controls = *view->controls();
    // Converting to nullptr gives window coordinates, which click() expects.
    auto centre = [](const View& v) { return v.convertPointTo(v.bounds().center(), nullptr); };
    Point button = centre(*controls.playPauseButton());
    // No native child is at the button's point, so the click reaches the drawn controls and not
    // the picture.
    EXPECT_FALSE(shown->screen().nativeChildAt(button.x, button.y));
    click(shown->screen(), button);
    ASSERT_TRUE(desktop.runUntil([&] { return player->playbackState() == MoviePlaybackState::Playing; }));
    EXPECT_TRUE(controls.playPauseButton()->showsPause());
    // The elapsed time moves on by itself while playing.
    EXPECT_TRUE(desktop.runUntil([&] { return controls.elapsedLabel()->text() == "0:01"; }));

    // A click on the track's last quarter seeks there.
    Rect track = controls.trackView()->convertRectTo(controls.trackView()->bounds(), nullptr);
    // x is three quarters along the track: a track at x 40 that is 200 wide is clicked at 190.
    click(shown->screen(), {track.minX() + track.width() * 0.75, track.midY()});
    // 0.7 rather than 0.75 leaves room for the seek to land a little short.
    EXPECT_TRUE(desktop.runUntil([&] { return player->currentPlaybackTime() > *player->duration() * 0.7; })) << player->currentPlaybackTime();

    click(shown->screen(), button);
    ASSERT_TRUE(desktop.runUntil([&] { return player->playbackState() == MoviePlaybackState::Paused; }));
    EXPECT_FALSE(controls.playPauseButton()->showsPause());
    // Paused, the controls no longer refresh themselves.
    EXPECT_FALSE(controls.isUpdating());
    shown.reset();
    player->stop();
}

} // namespace
} // namespace kw
