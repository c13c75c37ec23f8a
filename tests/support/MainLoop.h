#pragma once

#include "platform/headless/HeadlessRunLoop.h"

#include <chrono>
#include <functional>
#include <memory>

namespace kw::test {

// Installs a manual-clock headless loop as the app's main loop for one test, on the test's
// thread, and puts the previous one back afterwards.
class MainLoop {
public:
    MainLoop()
        : m_previous(RunLoop::mainShared())
        , m_loop(std::make_shared<HeadlessRunLoop>(HeadlessRunLoop::ClockMode::Manual))
    {
        RunLoop::setMain(m_loop);
    }
    ~MainLoop() { RunLoop::setMain(m_previous); }

    HeadlessRunLoop& loop() { return *m_loop; }
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return m_loop->runUntil(condition, limit);
    }

private:
    std::shared_ptr<RunLoop> m_previous;
    std::shared_ptr<HeadlessRunLoop> m_loop;
};

} // namespace kw::test
