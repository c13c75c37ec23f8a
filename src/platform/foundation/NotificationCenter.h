#pragma once

#include <any>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kw {

struct Notification {
    std::string name;
    // Identifies the sender; observers compare it, never dereference it.
    const void* object = nullptr;
    std::any userInfo;
};

// Broadcasts named notifications to whoever registered for them. Delivery is synchronous on the
// posting thread, in registration order; app-wide notifications are posted on the main thread, so
// that is where observers run.
//
// Registering hands back a Subscription: the observer stays registered for as long as the
// subscription lives, so an owner keeps it as a member and never removes anything by hand. Declare
// it after whatever the observer uses, so that it goes first.
//
// Observers may add and drop subscriptions, their own included, while a notification is being
// delivered. An observer added during a post first hears the next one; one dropped during a post
// is not called after that. Dropping a subscription while another thread is inside its observer
// waits for the call to return, so the owner can be destroyed as soon as the subscription is gone.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    // Move-only; default-constructed (or moved from, or reset) it holds nothing. Destroy it before
    // the centre it came from (the default centre lives for the whole process).
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription() { reset(); }
        Subscription(Subscription&& other) noexcept;
        // Drops the observer this one held, then takes over the other's.
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

        // Unregisters now; then holds nothing.
        void reset();
        bool isActive() const { return m_center != nullptr; }

    private:
        friend class NotificationCenter;
        Subscription(NotificationCenter& center, std::uint64_t token)
            : m_center(&center)
            , m_token(token)
        {
        }

        NotificationCenter* m_center = nullptr;
        std::uint64_t m_token = 0;
    };

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // An empty name hears every notification; a null object hears every sender.
    [[nodiscard]] Subscription addObserver(std::string name, const void* object, Observer observer);

    void post(std::string name, const void* object = nullptr, std::any userInfo = {});
    void post(const Notification& notification);

private:
    struct Registration;

    void removeObserver(std::uint64_t token);

    std::mutex m_mutex;
    std::condition_variable m_deliveryEnded;
    std::vector<std::shared_ptr<Registration>> m_registrations;
    std::uint64_t m_nextToken = 1;
};

} // namespace kw
