#include "platform/gtk/GtkMoviePlayer.h"

#include "platform/Platform.h"
#include "platform/gtk/DesktopNoise.h"
#include "platform/gtk/GRef.h"
#include "platform/gtk/SignalConnection.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace kw {

namespace {

bool isNetworkURL(const std::string& url)
{
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

// GTK's media file hands the file's URI to GStreamer's playbin, so http and https addresses play
// through souphttpsrc as they are; a bare path is a local file.
GRef<GFile> fileForURL(const std::string& url)
{
    char* scheme = g_uri_parse_scheme(url.c_str());
    GFile* file = scheme ? g_file_new_for_uri(url.c_str()) : g_file_new_for_path(url.c_str());
    g_free(scheme);
    return GRef<GFile>::adopt(file);
}

// One stream played by GTK's media file (its GStreamer backend), which posts what the pipeline does
// as property changes on the main context. The stream is opened on the first play() and closed on
// stop(), so a player that is only shown costs no pipeline and a stopped one holds no connection.
class GtkMoviePlayer final : public MoviePlayerBackend {
public:
    explicit GtkMoviePlayer(MoviePlayerClient& client)
        : m_client(client)
    {
    }

    ~GtkMoviePlayer() override
    {
        close();
    }

    GtkMoviePlayer(const GtkMoviePlayer&) = delete;
    GtkMoviePlayer& operator=(const GtkMoviePlayer&) = delete;

    void setContentURL(const std::string& url) override
    {
        close();
        m_url = url;
        m_duration.reset();
        m_wantsPlay = false;
        if (m_state != MoviePlaybackState::Stopped) {
            m_state = MoviePlaybackState::Stopped;
            m_client.playbackStateChanged(MoviePlaybackState::Stopped);
        }
    }

    void play() override
    {
        if (m_url.empty())
            return;
        // A stream that failed is tried again from scratch.
        if (m_stream && gtk_media_stream_get_error(m_stream.get()))
            close();
        if (!m_stream)
            open();
        m_wantsPlay = true;
        m_finished = false;
        // Until the stream is prepared it waits; the load-state notice comes first.
        if (m_stream && gtk_media_stream_is_prepared(m_stream.get())) {
            if (gtk_media_stream_get_ended(m_stream.get()) && gtk_media_stream_is_seekable(m_stream.get()))
                gtk_media_stream_seek(m_stream.get(), 0);
            gtk_media_stream_play(m_stream.get());
        }
    }

    void pause() override
    {
        m_wantsPlay = false;
        if (m_stream && gtk_media_stream_get_playing(m_stream.get()))
            gtk_media_stream_pause(m_stream.get());
    }

    void stop() override
    {
        m_wantsPlay = false;
        close();
        if (m_state != MoviePlaybackState::Stopped) {
            m_state = MoviePlaybackState::Stopped;
            // Last: an observer may release the player.
            m_client.playbackStateChanged(MoviePlaybackState::Stopped);
        }
    }

    std::optional<double> duration() const override
    {
        if (m_stream && gtk_media_stream_is_prepared(m_stream.get())) {
            gint64 microseconds = gtk_media_stream_get_duration(m_stream.get());
            if (microseconds > 0)
                return static_cast<double>(microseconds) / G_USEC_PER_SEC;
        }
        return m_duration;
    }

    double currentPlaybackTime() const override
    {
        if (!m_stream)
            return 0;
        return static_cast<double>(gtk_media_stream_get_timestamp(m_stream.get())) / G_USEC_PER_SEC;
    }

    bool isSeekable() const override
    {
        return m_stream && gtk_media_stream_is_prepared(m_stream.get()) && gtk_media_stream_is_seekable(m_stream.get());
    }

    void seek(double seconds) override
    {
        if (isSeekable())
            gtk_media_stream_seek(m_stream.get(), static_cast<gint64>(std::max(0.0, seconds) * G_USEC_PER_SEC));
    }

    // A plain picture: GtkVideo's controls would demand a large minimum size. The toolkit draws
    // its own controls over it, so the picture takes no input: taps go to those.
    void* nativeHandle() const override
    {
        if (!m_picture) {
            m_picture = GRef<GtkWidget>::adoptFloating(gtk_picture_new());
            gtk_picture_set_can_shrink(GTK_PICTURE(m_picture.get()), TRUE);
            gtk_picture_set_content_fit(GTK_PICTURE(m_picture.get()), GTK_CONTENT_FIT_CONTAIN);
            gtk_widget_set_can_target(m_picture.get(), FALSE);
            if (m_stream)
                gtk_picture_set_paintable(GTK_PICTURE(m_picture.get()), GDK_PAINTABLE(m_stream.get()));
        }
        return m_picture.get();
    }

private:
    void open()
    {
        auto file = fileForURL(m_url);
        // Signals first, then the file: a backend that fails at once still reports it.
        m_stream = GRef<GtkMediaStream>::adopt(gtk_media_file_new());
        GtkMediaStream* stream = m_stream.get();
        m_streamSignals.emplace_back(stream, "notify::prepared", G_CALLBACK(preparedChanged), this);
        m_streamSignals.emplace_back(stream, "notify::playing", G_CALLBACK(playingChanged), this);
        m_streamSignals.emplace_back(stream, "notify::ended", G_CALLBACK(endedChanged), this);
        m_streamSignals.emplace_back(stream, "notify::error", G_CALLBACK(errorChanged), this);
        if (m_picture)
            gtk_picture_set_paintable(GTK_PICTURE(m_picture.get()), GDK_PAINTABLE(stream));
        // Offline, a stream from the web fails as one from a server that is gone does, and the
        // server hears nothing of it.
        if (isNetworkURL(m_url) && Platform::isOffline()) {
            gtk_media_stream_gerror(stream, g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, Platform::noNetworkMessage));
            return;
        }
        gtk_media_file_set_file(GTK_MEDIA_FILE(stream), file.get());
    }

    void close()
    {
        if (!m_stream)
            return;
        if (auto microseconds = gtk_media_stream_get_duration(m_stream.get()); microseconds > 0)
            m_duration = static_cast<double>(microseconds) / G_USEC_PER_SEC;
        auto stream = std::exchange(m_stream, {});
        m_streamSignals.clear();
        gtk_media_stream_pause(stream.get());
        if (m_picture)
            gtk_picture_set_paintable(GTK_PICTURE(m_picture.get()), nullptr);
        if (m_handlerDepth > 0) {
            // Released from one of the stream's own signals (an observer dropped the player during
            // a notice): the stream is still emitting, so it goes once that is over.
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    g_object_unref(data);
                    return G_SOURCE_REMOVE;
                },
                stream.release(), nullptr);
        }
    }

    // Calls the client from a stream signal. The client may release the player, and so this
    // backend, from inside; false when it did, and the handler must not go on.
    template<typename Call>
    bool tell(Call&& call)
    {
        auto alive = weak_from_this();
        ++m_handlerDepth;
        call();
        if (alive.expired())
            return false;
        --m_handlerDepth;
        return true;
    }

    bool setState(MoviePlaybackState state)
    {
        if (state == m_state)
            return true;
        m_state = state;
        return tell([&] { m_client.playbackStateChanged(state); });
    }

    void finish(MovieFinishReason reason, const std::string& error)
    {
        m_wantsPlay = false;
        if (m_finished)
            return;
        m_finished = true;
        if (!setState(MoviePlaybackState::Stopped))
            return;
        tell([&] { m_client.playbackFinished(reason, error); });
    }

    static void preparedChanged(GtkMediaStream* stream, GParamSpec*, gpointer data)
    {
        auto* self = static_cast<GtkMoviePlayer*>(data);
        if (!gtk_media_stream_is_prepared(stream) || gtk_media_stream_get_error(stream))
            return;
        // A local file plays through; a network stream is only known to start.
        auto state = isNetworkURL(self->m_url) ? MovieLoadState::Playable : MovieLoadState::PlaythroughOK;
        if (!self->tell([&] { self->m_client.loadStateChanged(state); }))
            return;
        if (self->m_wantsPlay && self->m_stream.get() == stream)
            gtk_media_stream_play(stream);
    }

    static void playingChanged(GtkMediaStream* stream, GParamSpec*, gpointer data)
    {
        auto* self = static_cast<GtkMoviePlayer*>(data);
        // Ending and failing stop the stream too; those say so with their own notices.
        if (gtk_media_stream_get_ended(stream) || gtk_media_stream_get_error(stream))
            return;
        self->setState(gtk_media_stream_get_playing(stream) ? MoviePlaybackState::Playing : MoviePlaybackState::Paused);
    }

    static void endedChanged(GtkMediaStream* stream, GParamSpec*, gpointer data)
    {
        if (gtk_media_stream_get_ended(stream))
            static_cast<GtkMoviePlayer*>(data)->finish(MovieFinishReason::PlaybackEnded, {});
    }

    static void errorChanged(GtkMediaStream* stream, GParamSpec*, gpointer data)
    {
        const GError* error = gtk_media_stream_get_error(stream);
        if (error)
            static_cast<GtkMoviePlayer*>(data)->finish(MovieFinishReason::PlaybackError, error->message ? error->message : "");
    }

    MoviePlayerClient& m_client;
    std::string m_url;
    GRef<GtkMediaStream> m_stream;
    // Connected while the stream is open; they hand the stream's news to this player.
    std::vector<SignalConnection> m_streamSignals;
    mutable GRef<GtkWidget> m_picture;
    std::optional<double> m_duration;
    MoviePlaybackState m_state = MoviePlaybackState::Stopped;
    bool m_wantsPlay = false;
    bool m_finished = false;
    int m_handlerDepth = 0;
};

class GtkMoviePlayerProvider final : public MoviePlayerProvider {
public:
    std::unique_ptr<MoviePlayerBackend> createMoviePlayer(MoviePlayerClient& client) override
    {
        // Before the first stream starts GStreamer.
        prepareSoundOutput();
        return std::make_unique<GtkMoviePlayer>(client);
    }
};

} // namespace

std::shared_ptr<MoviePlayerProvider> createGtkMoviePlayerProvider()
{
    return std::make_shared<GtkMoviePlayerProvider>();
}

} // namespace kw
