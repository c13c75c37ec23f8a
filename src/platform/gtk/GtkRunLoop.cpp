#include "platform/gtk/GtkRunLoop.h"

#include <glib.h>

namespace kw {

struct GtkRunLoop::Shared {
    std::mutex mutex;
    // Our timer ids to GLib source ids, for cancelling.
    std::map<TimerId, guint> timers;
    TimerId nextTimerId = 1;
};

namespace {

struct PostedTask {
    RunLoop::Task task;
};

struct TimerTask {
    std::shared_ptr<void> shared;
    RunLoop::TimerId id;
    RunLoop::Task task;
};

} // namespace

GtkRunLoop::GtkRunLoop()
    : m_shared(std::make_shared<Shared>())
    , m_mainThread(std::this_thread::get_id())
    , m_loop(g_main_loop_new(nullptr, FALSE))
{
}

GtkRunLoop::~GtkRunLoop()
{
    std::lock_guard lock(m_shared->mutex);
    for (auto& [id, source] : m_shared->timers)
        g_source_remove(source);
    m_shared->timers.clear();
    g_main_loop_unref(m_loop);
}

void GtkRunLoop::post(Task task)
{
    // Always a source on the main context, never run in place: g_main_context_invoke would run
    // the work on a worker thread that happens to acquire the idle context, and posted work must
    // wait its turn even on the main thread. Sources of one priority run in the order attached.
    auto* posted = new PostedTask{std::move(task)};
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            static_cast<PostedTask*>(data)->task();
            return G_SOURCE_REMOVE;
        },
        posted, [](gpointer data) { delete static_cast<PostedTask*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

bool GtkRunLoop::isMainThread() const
{
    return std::this_thread::get_id() == m_mainThread;
}

RunLoop::TimePoint GtkRunLoop::now() const
{
    return Clock::now();
}

RunLoop::TimerId GtkRunLoop::scheduleTimer(Duration delay, Task task)
{
    std::lock_guard lock(m_shared->mutex);
    TimerId id = m_shared->nextTimerId++;
    auto* timer = new TimerTask{m_shared, id, std::move(task)};
    guint source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(std::max<Duration::rep>(0, delay.count())),
        [](gpointer data) -> gboolean {
            auto* t = static_cast<TimerTask*>(data);
            auto shared = std::static_pointer_cast<Shared>(t->shared);
            {
                std::lock_guard guard(shared->mutex);
                if (!shared->timers.erase(t->id))
                    return G_SOURCE_REMOVE;
            }
            t->task();
            return G_SOURCE_REMOVE;
        },
        timer, [](gpointer data) { delete static_cast<TimerTask*>(data); });
    m_shared->timers[id] = source;
    return id;
}

void GtkRunLoop::cancelTimer(TimerId id)
{
    std::lock_guard lock(m_shared->mutex);
    auto found = m_shared->timers.find(id);
    if (found == m_shared->timers.end())
        return;
    g_source_remove(found->second);
    m_shared->timers.erase(found);
}

void GtkRunLoop::run()
{
    g_main_loop_run(m_loop);
}

void GtkRunLoop::quit()
{
    g_main_loop_quit(m_loop);
}

} // namespace kw
