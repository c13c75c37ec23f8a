#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace kw {
namespace {

using namespace std::chrono_literals;

// Observers that write their label to a shared log, so tests can compare who heard what in which
// order.
class Listeners {
public:
    explicit Listeners(NotificationCenter& center)
        : m_center(center)
    {
    }

    NotificationCenter::ObserverToken add(const std::string& label, const std::string& name, const void* object = nullptr, std::function<void()> also = {})
    {
        auto token = m_center.addObserver(name, object, [this, label, also](const Notification&) {
            log.push_back(label);
            if (also)
                also();
        });
        tokens[label] = token;
        return token;
    }

    std::vector<std::string> take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    std::map<std::string, NotificationCenter::ObserverToken> tokens;

private:
    NotificationCenter& m_center;
};

TEST(NotificationCenter, DeliversToObserversWhoseNameAndSenderMatchInRegistrationOrder)
{
    const int window = 0;
    const int locationService = 0;
    NotificationCenter center;
    Listeners listeners(center);
    listeners.add("tap from window", "SingleTap", &window);
    listeners.add("any tap", "SingleTap");
    listeners.add("tap from location service", "SingleTap", &locationService);
    listeners.add("anything from window", "", &window);
    listeners.add("any swipe", "SwipeLeft");

    struct Case {
        std::string name;
        const void* object;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        { "SingleTap", nullptr, { "any tap" } },
        { "SingleTap", &window, { "tap from window", "any tap", "anything from window" } },
        { "SingleTap", &locationService, { "any tap", "tap from location service" } },
        { "SwipeLeft", &window, { "anything from window", "any swipe" } },
        { "ZoomIn", nullptr, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (c.object == &window ? " from window" : c.object ? " from location service" : ""));
        center.post(c.name, c.object);
        EXPECT_EQ(listeners.take(), c.expected);
    }
}

TEST(NotificationCenter, ObserverReceivesTheNotificationAsPosted)
{
    const int sender = 0;
    NotificationCenter center;
    std::vector<Notification> received;
    center.addObserver("did_update_location", nullptr, [&](const Notification& n) { received.push_back(n); });

    center.post("did_update_location", &sender, std::string("52.52,13.40"));

    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].name, "did_update_location");
    EXPECT_EQ(received[0].object, &sender);
    ASSERT_EQ(received[0].userInfo.type(), typeid(std::string));
    EXPECT_EQ(std::any_cast<std::string>(received[0].userInfo), "52.52,13.40");
}

TEST(NotificationCenter, RemovedObserverHearsNothingMore)
{
    NotificationCenter center;
    Listeners listeners(center);
    listeners.add("a", "ZoomIn");
    listeners.add("b", "ZoomIn");

    center.removeObserver(listeners.tokens["a"]);
    center.removeObserver(listeners.tokens["a"]);
    center.removeObserver(0);
    center.post("ZoomIn");

    EXPECT_EQ(listeners.take(), std::vector<std::string> { "b" });
}

// "first" does something to the registrations while the first post is being delivered; the
// second post shows where that left things.
TEST(NotificationCenter, ObserversMayChangeRegistrationsDuringDelivery)
{
    struct Case {
        const char* name;
        std::function<void(NotificationCenter&, Listeners&)> firstDoes;
        std::vector<std::string> expectedFirstPost;
        std::vector<std::string> expectedSecondPost;
    };
    const std::vector<Case> cases {
        { "removes a later observer",
            [](auto& center, auto& listeners) { center.removeObserver(listeners.tokens["second"]); },
            { "first" }, { "first" } },
        { "removes itself",
            [](auto& center, auto& listeners) { center.removeObserver(listeners.tokens["first"]); },
            { "first", "second" }, { "second" } },
        { "adds an observer",
            [](auto&, auto& listeners) { listeners.add("third", "AutoHideNavBar"); },
            { "first", "second" }, { "first", "second", "third" } },
        { "removes a later observer and registers it again",
            [](auto& center, auto& listeners) {
                center.removeObserver(listeners.tokens["second"]);
                listeners.add("second", "AutoHideNavBar");
            },
            { "first" }, { "first", "second" } },
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationCenter center;
        Listeners listeners(center);
        bool acted = false;
        listeners.add("first", "AutoHideNavBar", nullptr, [&] {
            if (!std::exchange(acted, true))
                c.firstDoes(center, listeners);
        });
        listeners.add("second", "AutoHideNavBar");

        center.post("AutoHideNavBar");
        EXPECT_EQ(listeners.take(), c.expectedFirstPost);
        center.post("AutoHideNavBar");
        EXPECT_EQ(listeners.take(), c.expectedSecondPost);
    }
}

TEST(NotificationCenter, PostFromAnObserverIsDeliveredBeforeTheOuterPostContinues)
{
    NotificationCenter center;
    Listeners listeners(center);
    listeners.add("outer 1", "SwipeRight", nullptr, [&] { center.post("SwipeLeft"); });
    listeners.add("inner", "SwipeLeft");
    listeners.add("outer 2", "SwipeRight");

    center.post("SwipeRight");

    EXPECT_EQ(listeners.take(), (std::vector<std::string> { "outer 1", "inner", "outer 2" }));
}

TEST(NotificationCenterThreads, PostsFromManyThreadsReachEveryObserverWhileOthersComeAndGo)
{
    constexpr int kPosters = 4;
    constexpr int kPostsEach = 1000;
    NotificationCenter center;
    std::atomic<int> heard = 0;
    center.addObserver("SingleTap", nullptr, [&](const Notification&) { ++heard; });

    std::atomic<bool> postersDone = false;
    std::latch start(kPosters + 1);
    std::thread churn([&] {
        start.arrive_and_wait();
        while (!postersDone) {
            auto token = center.addObserver("SingleTap", nullptr, [](const Notification&) { });
            center.removeObserver(token);
        }
    });
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kPostsEach; ++i)
                center.post("SingleTap");
        });
    }
    for (auto& poster : posters)
        poster.join();
    postersDone = true;
    churn.join();

    EXPECT_EQ(heard, kPosters * kPostsEach);
}

TEST(NotificationCenterThreads, RemovalWaitsForACallInProgressOnAnotherThread)
{
    NotificationCenter center;
    std::atomic<bool> entered = false;
    std::atomic<bool> returned = false;
    std::atomic<int> calls = 0;
    const auto token = center.addObserver("ZoomOut", nullptr, [&](const Notification&) {
        ++calls;
        entered = true;
        std::this_thread::sleep_for(50ms);
        returned = true;
    });

    std::thread poster([&] { center.post("ZoomOut"); });
    while (!entered)
        std::this_thread::yield();
    center.removeObserver(token);

    // The observer's owner may be destroyed now, so the call must be over.
    EXPECT_TRUE(returned);
    poster.join();
    center.post("ZoomOut");
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace kw
