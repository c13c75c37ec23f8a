#pragma once

#include <utility>

namespace kw {

// GLib's reference counting, for holders that see the GTK types only as declared names (the
// backend's headers name `_GtkWidget` and friends without including GTK).
void gobjectRef(void* object);
void gobjectUnref(void* object);
// Takes over a floating reference, or adds one to an object that has none floating.
void* gobjectRefSink(void* object);

// One reference to a GObject: copying adds one, destruction (or reset) drops it. Taking over a
// reference the caller already has is said out loud: adopt() for a full one (what most *_new()
// calls return), adoptFloating() for a floating one (widgets, GInitiallyUnowned objects), which is
// sunk. The plain constructor shares: it adds a reference of its own.
template<typename T>
class GRef {
public:
    GRef() = default;
    explicit GRef(T* object)
        : m_object(object)
    {
        if (m_object)
            gobjectRef(m_object);
    }
    static GRef adopt(T* object)
    {
        GRef held;
        held.m_object = object;
        return held;
    }
    static GRef adoptFloating(T* object)
    {
        GRef held;
        held.m_object = object ? static_cast<T*>(gobjectRefSink(object)) : nullptr;
        return held;
    }

    ~GRef() { reset(); }
    GRef(const GRef& other)
        : GRef(other.m_object)
    {
    }
    GRef(GRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GRef& operator=(GRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset()
    {
        if (auto* object = std::exchange(m_object, nullptr))
            gobjectUnref(object);
    }
    // Hands the reference to the caller, who now drops it.
    T* release() { return std::exchange(m_object, nullptr); }

private:
    T* m_object = nullptr;
};

} // namespace kw
