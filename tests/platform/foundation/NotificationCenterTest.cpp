#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <map>
#include <memory>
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

    void add(const std::string& label, const std::string& name, const void* object = nullptr, std::function<void()> also = {})
    {
        subscriptions[label] = m_center.addObserver(name, object, [this, label, also](const Notification&) {
            log.push_back(label);
            if (also)
                also();
        });
    }

    std::vector<std::string> take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    // Last, so that the observers go before what they write to.
    std::map<std::string, NotificationCenter::Subscription> subscriptions;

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
    auto subscription = center.addObserver("did_update_location", nullptr, [&](const Notification& n) { received.push_back(n); });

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

    listeners.subscriptions["a"].reset();
    listeners.subscriptions["a"].reset();
    NotificationCenter::Subscription().reset();
    center.post("ZoomIn");

    EXPECT_EQ(listeners.take(), std::vector<std::string> { "b" });
}

// What a subscription does to its observer as it is moved, replaced or destroyed, told by who
// hears a post afterwards.
TEST(NotificationCenter, SubscriptionKeepsItsObserverExactlyAsLongAsItLives)
{
    struct Case {
        const char* name;
        std::function<void(Listeners&, std::unique_ptr<NotificationCenter::Subscription>&)> act;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        { "moved into another, the moved-from one destroyed",
            [](auto& listeners, auto& elsewhere) {
                elsewhere = std::make_unique<NotificationCenter::Subscription>(std::move(listeners.subscriptions["a"]));
                listeners.subscriptions.erase("a");
            },
            { "a", "b" } },
        { "moved into another that is then destroyed",
            [](auto& listeners, auto&) {
                NotificationCenter::Subscription moved(std::move(listeners.subscriptions["a"]));
                EXPECT_FALSE(listeners.subscriptions["a"].isActive());
            },
            { "b" } },
        { "assigned over by another",
            [](auto& listeners, auto&) { listeners.subscriptions["a"] = std::move(listeners.subscriptions["b"]); },
            { "b" } },
        { "assigned to itself",
            [](auto& listeners, auto&) {
                auto& a = listeners.subscriptions["a"];
                a = std::move(a);
            },
            { "a", "b" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationCenter center;
        std::unique_ptr<NotificationCenter::Subscription> elsewhere;
        Listeners listeners(center);
        listeners.add("a", "ZoomIn");
        listeners.add("b", "ZoomIn");

        c.act(listeners, elsewhere);
        center.post("ZoomIn");

        EXPECT_EQ(listeners.take(), c.expected);
    }
}

// The usual shape of an owner: the subscription is its member, and hearing the notice lets the
// owner go, subscription and all, from inside the observer.
TEST(NotificationCenter, OwnerMayBeDestroyedByItsOwnObserver)
{
    struct Owner {
        std::vector<std::string>* log = nullptr;
        NotificationCenter::Subscription subscription;
    };
    NotificationCenter center;
    Listeners listeners(center);
    auto owner = std::make_unique<Owner>();
    owner->log = &listeners.log;
    owner->subscription = center.addObserver("SingleTap", nullptr, [&owner](const Notification&) {
        owner->log->push_back("owner");
        owner.reset();
    });
    listeners.add("after", "SingleTap");

    center.post("SingleTap");
    center.post("SingleTap");

    EXPECT_EQ(listeners.take(), (std::vector<std::string> { "owner", "after", "after" }));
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
            [](auto&, auto& listeners) { listeners.subscriptions["second"].reset(); },
            { "first" }, { "first" } },
        { "removes itself",
            [](auto&, auto& listeners) { listeners.subscriptions["first"].reset(); },
            { "first", "second" }, { "second" } },
        { "adds an observer",
            [](auto&, auto& listeners) { listeners.add("third", "AutoHideNavBar"); },
            { "first", "second" }, { "first", "second", "third" } },
        { "removes a later observer and registers it again",
            [](auto&, auto& listeners) {
                listeners.subscriptions["second"].reset();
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
    auto subscription = center.addObserver("SingleTap", nullptr, [&](const Notification&) { ++heard; });

    std::atomic<bool> postersDone = false;
    std::latch start(kPosters + 1);
    std::thread churn([&] {
        start.arrive_and_wait();
        while (!postersDone) {
            auto passing = center.addObserver("SingleTap", nullptr, [](const Notification&) { });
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
    auto subscription = center.addObserver("ZoomOut", nullptr, [&](const Notification&) {
        ++calls;
        entered = true;
        std::this_thread::sleep_for(50ms);
        returned = true;
    });

    std::thread poster([&] { center.post("ZoomOut"); });
    while (!entered)
        std::this_thread::yield();
    subscription.reset();

    // The observer's owner may be destroyed now, so the call must be over.
    EXPECT_TRUE(returned);
    poster.join();
    center.post("ZoomOut");
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace kw
