#pragma once

#include <any>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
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
// Observers may add and remove observers, themselves included, while a notification is being
// delivered. An observer added during a post first hears the next one; one removed during a post
// is not called after its removal. removeObserver() called while another thread is inside that
// observer waits for it to return, so the owner can be destroyed as soon as removal returns.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    // Zero is never handed out, so it can stand for "not registered".
    using ObserverToken = std::uint64_t;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // An empty name hears every notification; a null object hears every sender.
    ObserverToken addObserver(std::string name, const void* object, Observer observer);
    // Removing a token twice, or zero, does nothing.
    void removeObserver(ObserverToken token);
    // Removes each and sets it to zero: a screen letting go of its observers in one line.
    void removeObservers(std::initializer_list<ObserverToken*> tokens);

    void post(std::string name, const void* object = nullptr, std::any userInfo = {});
    void post(const Notification& notification);

private:
    struct Registration;

    std::mutex m_mutex;
    std::condition_variable m_deliveryEnded;
    std::vector<std::shared_ptr<Registration>> m_registrations;
    ObserverToken m_nextToken = 1;
};

} // namespace kw
