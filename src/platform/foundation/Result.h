#pragma once

#include <optional>
#include <string>
#include <utility>

namespace kw {

// Stops the process with a message naming the error: reading the value of a Result that holds
// an error is a fault in the caller, and going on would read memory that holds no value.
[[noreturn]] void valueOfFailedResult(const std::string& error);

// A value or the message that says why there is none. Failures cross subsystem boundaries as
// values, never as exceptions. Both types are [[nodiscard]]: a result nobody looked at is a
// failure nobody heard of. Check ok() (or the bool) before value(), *, ->; reading the value of
// a failure stops the process with its message, in every build.
template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::move(value))
    {
    }
    static Result failure(std::string message)
    {
        Result r;
        r.m_error = std::move(message);
        return r;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const&
    {
        requireValue();
        return *m_value;
    }
    T& value() &
    {
        requireValue();
        return *m_value;
    }
    T&& value() &&
    {
        requireValue();
        return std::move(*m_value);
    }
    const T* operator->() const { return &value(); }
    const T& operator*() const { return value(); }
    const std::string& error() const { return m_error; }

private:
    Result() = default;
    void requireValue() const
    {
        if (!m_value) [[unlikely]]
            valueOfFailedResult(m_error);
    }
    std::optional<T> m_value;
    std::string m_error;
};

// For operations that only succeed or fail.
class [[nodiscard]] Status {
public:
    static Status success() { return Status {}; }
    static Status failure(std::string message)
    {
        Status s;
        s.m_failed = true;
        s.m_error = std::move(message);
        return s;
    }
    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return m_error; }

private:
    bool m_failed = false;
    std::string m_error;
};

} // namespace kw
