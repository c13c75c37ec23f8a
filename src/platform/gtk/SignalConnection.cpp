/*
 * Wraps g_signal_connect so the handler's id and its instance travel together. A move hands the id
 * over and zeroes it in the source, so only one object ever disconnects a given handler.
 */
#include "platform/gtk/SignalConnection.h"

#include <glib-object.h>

#include <utility>

namespace kw {

SignalConnection::SignalConnection(void* instance, const char* signal, Callback callback, void* data)
    : m_instance(instance)
    , m_id(g_signal_connect(instance, signal, callback, data))
{
}

SignalConnection::SignalConnection(SignalConnection&& other) noexcept
    : m_instance(std::move(other.m_instance))
    , m_id(std::exchange(other.m_id, 0))
{
}

SignalConnection& SignalConnection::operator=(SignalConnection&& other) noexcept
{
    // A self-move would otherwise reset() first and then take back a zeroed id, losing the
    // connection.
    if (this != &other) {
        reset();
        m_instance = std::move(other.m_instance);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void SignalConnection::reset()
{
    // The id is zeroed before disconnecting, so a second reset(), such as the destructor's after
    // an explicit one, only drops the instance.
    if (auto id = std::exchange(m_id, 0))
        g_signal_handler_disconnect(m_instance.get(), id);
    m_instance.reset();
}

} // namespace kw
