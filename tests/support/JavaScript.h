#pragma once

#include <duktape.h>

#include <optional>
#include <string>

namespace kw::test {

// A real JavaScript engine (duktape), for checking that scripts the app writes parse and run, and
// reading back what they set.
class JavaScript {
public:
    JavaScript() { m_context = duk_create_heap_default(); }
    ~JavaScript() { duk_destroy_heap(m_context); }
    JavaScript(const JavaScript&) = delete;
    JavaScript& operator=(const JavaScript&) = delete;

    // False when the source does not parse or throws; error() says why.
    bool run(const std::string& source)
    {
        bool ok = duk_peval_string(m_context, source.c_str()) == 0;
        if (!ok)
            m_error = duk_safe_to_string(m_context, -1);
        duk_pop(m_context);
        return ok;
    }
    const std::string& error() const { return m_error; }

    // The global (or a property of it) when it is a string.
    std::optional<std::string> global(const char* name, const char* property = nullptr)
    {
        duk_get_global_string(m_context, name);
        if (property) {
            if (!duk_is_object(m_context, -1)) {
                duk_pop(m_context);
                return std::nullopt;
            }
            duk_get_prop_string(m_context, -1, property);
            duk_remove(m_context, -2);
        }
        std::optional<std::string> result;
        if (duk_is_string(m_context, -1))
            result = duk_get_string(m_context, -1);
        duk_pop(m_context);
        return result;
    }

    // The value of an expression as text; empty when it throws.
    std::string value(const std::string& expression)
    {
        std::string result;
        if (duk_peval_string(m_context, ("String(" + expression + ")").c_str()) == 0)
            result = duk_safe_to_string(m_context, -1);
        duk_pop(m_context);
        return result;
    }

private:
    duk_context* m_context = nullptr;
    std::string m_error;
};

} // namespace kw::test
