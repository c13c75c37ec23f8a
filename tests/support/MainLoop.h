#pragma once

#include "platform/headless/HeadlessPlatform.h"

#include <chrono>
#include <functional>
#include <memory>

namespace kw::test {

// Installs a headless platform with a manual-clock loop for one test, on the test's thread, and
// puts the previous platform back afterwards.
class MainLoop {
public:
    explicit MainLoop(std::shared_ptr<Reachability> reachability = nullptr)
        : m_platform(std::make_shared<HeadlessPlatform>(HeadlessRunLoop::ClockMode::Manual, std::move(reachability)))
        , m_previous(Platform::install(m_platform))
    {
    }
    ~MainLoop() { Platform::install(m_previous); }
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    HeadlessRunLoop& loop() { return m_platform->headlessRunLoop(); }
    HeadlessAlertPresenter& alerts() { return m_platform->headlessAlerts(); }
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return loop().runUntil(condition, limit);
    }

private:
    std::shared_ptr<HeadlessPlatform> m_platform;
    std::shared_ptr<Platform> m_previous;
};

} // namespace kw::test
