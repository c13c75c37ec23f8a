#pragma once

#include <mutex>
#include <vector>

namespace kw {

// The one instance of a class that the whole process shares (the configuration, the user
// defaults): made on first use, from whichever thread asks first, exactly once however many ask
// at the same time. Instances are never destroyed, because callers keep references for the whole
// run and threads may still use them while the process exits; retire() makes the next get()
// build a fresh one (tests, and a change of data folder) and keeps the old one alive.
//
// The backend's facilities are not made this way: an entry point installs them (Platform.h).
template<typename T>
class ProcessInstance {
public:
    // `make` returns a new T* and runs under the lock, so nobody sees a half-made instance.
    template<typename Make>
    T& get(Make make)
    {
        std::lock_guard lock(m_mutex);
        if (!m_current)
            m_current = make();
        return *m_current;
    }

    void retire()
    {
        std::lock_guard lock(m_mutex);
        if (m_current)
            m_retired.push_back(m_current);
        m_current = nullptr;
    }

private:
    std::mutex m_mutex;
    T* m_current = nullptr;
    std::vector<T*> m_retired;
};

} // namespace kw
