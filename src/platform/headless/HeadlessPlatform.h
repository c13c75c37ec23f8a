#pragma once

#include "platform/Platform.h"
#include "platform/device/Reachability.h"
#include "platform/headless/HeadlessAlertPresenter.h"
#include "platform/headless/HeadlessMailComposer.h"
#include "platform/headless/HeadlessRunLoop.h"
#include "platform/headless/HeadlessURLOpener.h"

#include <memory>

namespace kw {

// The headless backend: its own run loop (a manual clock for tests, the real one for the command
// line), alerts, opened addresses and mail recorded instead of shown, and a reachability service that answers Wi-Fi until
// told otherwise (or the one given), and analytics recorded (or the reporter given).
class HeadlessPlatform final : public Platform {
public:
    explicit HeadlessPlatform(HeadlessRunLoop::ClockMode clockMode, std::shared_ptr<Reachability> reachability = nullptr,
                              std::shared_ptr<Analytics> analytics = nullptr);

    HeadlessRunLoop& headlessRunLoop() const { return *m_runLoop; }
    HeadlessAlertPresenter& headlessAlerts() const { return *m_alerts; }
    HeadlessURLOpener& headlessURLOpener() const { return *m_urlOpener; }
    HeadlessMailComposer& headlessMailComposer() const { return *m_mailComposer; }

private:
    HeadlessPlatform(std::shared_ptr<HeadlessRunLoop> runLoop, std::shared_ptr<Reachability> reachability,
                     std::shared_ptr<HeadlessAlertPresenter> alerts, std::shared_ptr<HeadlessURLOpener> urlOpener,
                     std::shared_ptr<Analytics> analytics, std::shared_ptr<HeadlessMailComposer> mailComposer);

    std::shared_ptr<HeadlessRunLoop> m_runLoop;
    std::shared_ptr<HeadlessAlertPresenter> m_alerts;
    std::shared_ptr<HeadlessURLOpener> m_urlOpener;
    std::shared_ptr<HeadlessMailComposer> m_mailComposer;
};

} // namespace kw
