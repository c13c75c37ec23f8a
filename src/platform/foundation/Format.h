#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace kw {

// One argument of a format template. Texts may be absent (a null C string or an empty optional);
// an absent text prints as "(null)", the way every message and generated text of the app shows a
// missing value.
class FormatArg {
public:
    FormatArg(std::nullopt_t) { }
    FormatArg(const std::string& text)
        : m_value(std::string_view(text))
    {
    }
    FormatArg(std::string_view text)
        : m_value(text)
    {
    }
    FormatArg(const char* text)
    {
        if (text)
            m_value = std::string_view(text);
    }
    FormatArg(const std::optional<std::string>& text)
    {
        if (text)
            m_value = std::string_view(*text);
    }
    FormatArg(bool value)
        : m_value(static_cast<long long>(value))
    {
    }
    FormatArg(char value)
        : m_value(static_cast<long long>(value))
    {
    }
    template<std::signed_integral T>
    FormatArg(T value)
        : m_value(static_cast<long long>(value))
    {
    }
    template<std::unsigned_integral T>
    FormatArg(T value)
        : m_value(static_cast<unsigned long long>(value))
    {
    }
    template<std::floating_point T>
    FormatArg(T value)
        : m_value(static_cast<double>(value))
    {
    }
    template<typename T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char>)
    FormatArg(T* pointer)
        : m_value(static_cast<const void*>(pointer))
    {
    }

    using Storage = std::variant<std::monostate, std::string_view, long long, unsigned long long, double, const void*>;
    const Storage& storage() const { return m_value; }

private:
    Storage m_value;
};

std::string formatWithArgs(std::string_view format, std::initializer_list<FormatArg> args);

// printf-style formatting: %@ and %s insert texts (or any value as text), %d %i %u %x %X %o %c
// %f %e %g %p and %% work as in printf with flags, width and precision; length modifiers (l, ll,
// z, ...) are accepted and ignored because the arguments carry their own types. A missing
// argument prints as "(null)".
template<typename... Args>
std::string stringWithFormat(std::string_view format, const Args&... args)
{
    return formatWithArgs(format, { FormatArg(args)... });
}

// Fills a template that is not the app's own (a bundle's page template): each "%@" takes the
// next text in order (absent or missing ones print as "(null)"), "%%" is a percent sign, and
// every other "%" is plain text, so a width or a conversion written into the file ("%999999@",
// "%n", "100%;" in a style sheet) can neither blow up the page nor read past the texts given.
std::string fillTextTemplate(std::string_view pageTemplate, std::initializer_list<std::optional<std::string_view>> texts);

} // namespace kw
