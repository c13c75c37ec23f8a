#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace kw {

struct NotificationCenter::Registration {
    std::uint64_t token = 0;
    std::string name;
    const void* object = nullptr;
    Observer observer;
    // Both guarded by the center's mutex.
    bool removed = false;
    // One entry per call in progress; a thread appears more than once when a post nests.
    std::vector<std::thread::id> deliveringOn;

    bool matches(const Notification& notification) const
    {
        return (name.empty() || name == notification.name) && (!object || object == notification.object);
    }
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: objects in other static storage may still remove their observers while
    // the process exits.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Subscription::Subscription(Subscription&& other) noexcept
    : m_center(std::exchange(other.m_center, nullptr))
    , m_token(std::exchange(other.m_token, 0))
{
}

NotificationCenter::Subscription& NotificationCenter::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_center = std::exchange(other.m_center, nullptr);
        m_token = std::exchange(other.m_token, 0);
    }
    return *this;
}

void NotificationCenter::Subscription::reset()
{
    // Cleared before removing: the observer's captures are destroyed during removal, and one of
    // them may own this subscription's owner.
    auto* center = std::exchange(m_center, nullptr);
    auto token = std::exchange(m_token, 0);
    if (center)
        center->removeObserver(token);
}

NotificationCenter::Subscription NotificationCenter::addObserver(std::string name, const void* object, Observer observer)
{
    auto registration = std::make_shared<Registration>();
    registration->name = std::move(name);
    registration->object = object;
    registration->observer = std::move(observer);

    std::lock_guard lock(m_mutex);
    registration->token = m_nextToken++;
    m_registrations.push_back(registration);
    return Subscription(*this, registration->token);
}

void NotificationCenter::removeObserver(std::uint64_t token)
{
    // Declared before the lock so that the observer and whatever it captured are destroyed after
    // the lock is released; its destructors may well talk to this center.
    std::shared_ptr<Registration> registration;
    std::unique_lock lock(m_mutex);
    auto found = std::find_if(m_registrations.begin(), m_registrations.end(), [token](const auto& candidate) { return candidate->token == token; });
    if (found == m_registrations.end())
        return;
    registration = *found;
    m_registrations.erase(found);
    registration->removed = true;

    // Calls on this thread are further up our own stack and cannot finish before we return.
    const auto self = std::this_thread::get_id();
    m_deliveryEnded.wait(lock, [&] {
        return std::all_of(registration->deliveringOn.begin(), registration->deliveringOn.end(), [self](auto id) { return id == self; });
    });
    lock.unlock();
}

void NotificationCenter::post(std::string name, const void* object, std::any userInfo)
{
    post(Notification { std::move(name), object, std::move(userInfo) });
}

void NotificationCenter::post(const Notification& notification)
{
    // Deliver to those registered when the post began, without holding the lock during calls so
    // that observers can register and remove freely.
    std::vector<std::shared_ptr<Registration>> recipients;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& registration : m_registrations) {
            if (registration->matches(notification))
                recipients.push_back(registration);
        }
    }

    const auto self = std::this_thread::get_id();
    for (const auto& registration : recipients) {
        {
            std::lock_guard lock(m_mutex);
            if (registration->removed)
                continue;
            registration->deliveringOn.push_back(self);
        }

        struct DeliveryEnd {
            NotificationCenter& center;
            Registration& registration;
            std::thread::id self;
            ~DeliveryEnd()
            {
                std::lock_guard lock(center.m_mutex);
                auto& threads = registration.deliveringOn;
                threads.erase(std::find(threads.begin(), threads.end(), self));
                if (registration.removed)
                    center.m_deliveryEnded.notify_all();
            }
        } deliveryEnd { *this, *registration, self };

        registration->observer(notification);
    }
}

} // namespace kw
