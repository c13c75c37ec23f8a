#pragma once

#include "platform/gtk/GRef.h"

namespace kw {

// One GLib signal handler, disconnected when this is destroyed (or reset). It holds a reference to
// the instance, so the disconnection always finds it there. Kept as a member of the object the
// handler is handed (its `this` as the data), it keeps the handler from outliving that object:
// declare it after what the handler uses, so that it goes first.
class SignalConnection {
public:
    // GCallback, spelled without GLib's headers.
    using Callback = void (*)();

    SignalConnection() = default;
    SignalConnection(void* instance, const char* signal, Callback callback, void* data);
    ~SignalConnection() { reset(); }
    SignalConnection(SignalConnection&& other) noexcept;
    SignalConnection& operator=(SignalConnection&& other) noexcept;
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;

    void reset();
    bool isConnected() const { return m_id != 0; }

private:
    GRef<void> m_instance;
    unsigned long m_id = 0;
};

} // namespace kw
