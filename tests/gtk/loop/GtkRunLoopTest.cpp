#include "support/Desktop.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace kw {
namespace {

TEST(GtkRunLoop, RunsPostedWorkInOrderFromAnyThreadAndTimersWhenDue)
{
    KW_REQUIRE_DISPLAY();
    test::Desktop desktop;
    auto& loop = desktop.loop();
    std::vector<int> order;
    std::atomic<bool> fromWorker = false;
    loop.post([&] { order.push_back(1); });
    loop.post([&] { order.push_back(2); });
    std::thread worker([&] { loop.post([&] { fromWorker = loop.isMainThread(); }); });
    worker.join();
    bool fired = false;
    bool cancelledFired = false;
    auto started = std::chrono::steady_clock::now();
    loop.scheduleTimer(std::chrono::milliseconds(50), [&] { fired = true; });
    auto cancelled = loop.scheduleTimer(std::chrono::milliseconds(20), [&] { cancelledFired = true; });
    loop.cancelTimer(cancelled);
    ASSERT_TRUE(desktop.runUntil([&] { return fired; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(45));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(fromWorker);
    EXPECT_FALSE(cancelledFired);
    EXPECT_TRUE(loop.isMainThread());
}

// run() turns the loop until quit() and returns soon after it: not before (the quitting timer
// would not have fired) and not long after.
TEST(GtkRunLoop, QuitEndsRun)
{
    KW_REQUIRE_DISPLAY();
    test::Desktop desktop;
    auto& loop = desktop.loop();
    using Clock = std::chrono::steady_clock;
    // A quit() that left run() turning would hold the test until ctest gives up on it; end it here
    // with the reason instead.
    auto watchdog = loop.scheduleTimer(std::chrono::seconds(20), [] {
        ADD_FAILURE() << "run() went on after quit()";
        std::fflush(stdout);
        std::_Exit(1);
    });
    std::optional<Clock::time_point> quitAt;
    loop.scheduleTimer(std::chrono::milliseconds(50), [&] {
        quitAt = Clock::now();
        loop.quit();
    });
    loop.run();
    auto returnedAt = Clock::now();
    loop.cancelTimer(watchdog);
    ASSERT_TRUE(quitAt) << "run() returned before quit()";
    EXPECT_LT(returnedAt - *quitAt, std::chrono::seconds(2));
}

} // namespace
} // namespace kw
