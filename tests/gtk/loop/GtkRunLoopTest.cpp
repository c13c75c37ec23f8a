#include "support/Desktop.h"

#include <atomic>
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

TEST(GtkRunLoop, QuitEndsRun)
{
    KW_REQUIRE_DISPLAY();
    test::Desktop desktop;
    auto& loop = desktop.loop();
    loop.scheduleTimer(std::chrono::milliseconds(10), [&] { loop.quit(); });
    loop.run(); // returns, or the test times out
    SUCCEED();
}

} // namespace
} // namespace kw
