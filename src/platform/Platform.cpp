/*
 * Keeps one process-wide installed platform behind a mutex and checks that each new platform has
 * every facility. Readers copy the shared pointer under the lock and use it only after the lock is
 * released, so no call into a platform runs while the lock is held.
 */
#include "platform/Platform.h"

#include "platform/device/Reachability.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace kw {

namespace {

std::mutex& installedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Platform>& installed()
{
    // Empty until install is first called.
    static std::shared_ptr<Platform> platform;
    return platform;
}

[[noreturn]] void fail(const char* message)
{
    // Writes the message to standard error and stops the process, so no exception reaches the
    // caller.
    std::fprintf(stderr, "kitewing: %s\n", message);
    std::abort();
}

} // namespace

Platform::Platform(Facilities facilities)
    : m_facilities(std::move(facilities))
{
    if (!m_facilities.runLoop || !m_facilities.reachability || !m_facilities.alertPresenter || !m_facilities.urlOpener
        || !m_facilities.webViews || !m_facilities.moviePlayers || !m_facilities.analytics
        || !m_facilities.mailComposer || !m_facilities.clipboard)
        fail("a platform needs a run loop, a reachability service, an alert presenter, a URL opener, web views, movie players, analytics, a mail composer and a clipboard");
}

std::shared_ptr<Platform> Platform::current()
{
    std::lock_guard lock(installedMutex());
    if (!installed())
        fail("no platform installed: the entry point installs one before anything runs");
    // Returns a copy, so the platform stays alive for the caller even if another platform is
    // installed next.
    return installed();
}

std::shared_ptr<Platform> Platform::install(std::shared_ptr<Platform> platform)
{
    std::shared_ptr<Platform> previous;
    {
        std::lock_guard lock(installedMutex());
        // Puts the new platform in place and takes back the old one in a single locked step.
        previous = std::exchange(installed(), std::move(platform));
    }
    // Handed back, not destroyed here: the old loop's pending work may ask for the platform as it
    // goes, which must not happen under our lock.
    return previous;
}

bool Platform::isOffline()
{
    std::shared_ptr<Platform> platform;
    {
        std::lock_guard lock(installedMutex());
        platform = installed();
    }
    return platform && platform->reachability()->internetConnectionStatus() == NetworkStatus::NotReachable;
}

} // namespace kw
