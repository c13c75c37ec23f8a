#pragma once

#include "platform/foundation/RunLoop.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>

struct _GMainLoop;

namespace kw {

// The run loop of the desktop app: the GLib main context GTK draws and takes input on. Work
// posted from any thread and timers become GLib sources on that context; run() and quit() run
// and stop a GMainLoop on it.
class GtkRunLoop final : public RunLoop {
public:
    GtkRunLoop();
    ~GtkRunLoop() override;
    GtkRunLoop(const GtkRunLoop&) = delete;
    GtkRunLoop& operator=(const GtkRunLoop&) = delete;

    void post(Task task) override;
    bool isMainThread() const override;
    TimePoint now() const override;
    TimerId scheduleTimer(Duration delay, Task task) override;
    void cancelTimer(TimerId id) override;
    void run() override;
    void quit() override;

private:
    struct Shared;
    // Sources hold the shared part, so a source firing after the loop is gone finds it still
    // there (and finds no timers in it).
    std::shared_ptr<Shared> m_shared;
    const std::thread::id m_mainThread;
    _GMainLoop* m_loop = nullptr;
};

} // namespace kw
