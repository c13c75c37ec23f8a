/*
 * Gates, formats and writes log lines, and rewrites credentials out of text that log lines quote.
 * logLine checks the atomic enabled flag, formats the line outside the lock, then takes the one
 * mutex and hands the line either to the installed hook or to stderr. setLogHook swaps the hook
 * under that same mutex. LogCapture installs a hook that gathers lines into its own vector. Its
 * destructor puts back the hook and enabled state it found, so captures nest.
 */
#include "platform/foundation/Log.h"

#include "platform/foundation/Text.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kw {

namespace {

// Function-local statics are built on first use, so a line logged from another file's static
// initializer still finds them ready.
std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

LogHook& hookSlot()
{
    static LogHook hook;
    return hook;
}

std::atomic<bool>& enabledSlot()
{
    static std::atomic<bool> enabled { true };
    return enabled;
}

constexpr std::string_view redactedText = "[redacted]";

// The fields of a query or form ("a=1&b=2", fields also ended by "#", as a fragment's are), each
// value of a credential's field replaced.
void appendRedactingFields(std::string_view fields, std::string& out)
{
    // Traced: "a=1&token=x#s" gives "a=1&token=[redacted]#s". Each separator is copied back, and
    // the loop ends after the field that has no separator after it.
    while (true) {
        std::size_t end = fields.find_first_of("&#");
        std::string_view field = fields.substr(0, end);
        std::size_t equals = field.find('=');
        // The name is compared after its percent escapes are removed, so an escaped credential
        // name is still caught.
        if (equals != std::string_view::npos && isCredentialName(removingPercentEscapes(field.substr(0, equals), true))) {
            out += field.substr(0, equals + 1);
            // An empty value such as "token=" stays empty.
            if (equals + 1 < field.size())
                out += redactedText;
        } else {
            out += field;
        }
        if (end == std::string_view::npos)
            return;
        out += fields[end];
        fields.remove_prefix(end + 1);
    }
}

} // namespace

bool setLoggingEnabled(bool enabled)
{
    // Returns the previous state, which LogCapture keeps and later restores.
    return enabledSlot().exchange(enabled);
}

bool isLoggingEnabled()
{
    return enabledSlot().load(std::memory_order_relaxed);
}

std::string redactedSecret(std::string_view secret)
{
    return secret.empty() ? std::string() : std::string(redactedText);
}

bool isCredentialName(std::string_view name)
{
    std::string lower = asciiLowercase(name);
    // These words match anywhere in the name, so "api_key" and "Password" both count. The short
    // names below are compared whole, since as substrings they would also hit names like "design".
    for (std::string_view word : { "key", "secret", "token", "passw", "session", "verifier", "signature", "credential" }) {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return lower == "sig" || lower == "pwd" || lower == "pass";
}

std::string redactingCredentials(std::string_view text)
{
    // An address ("scheme://...") has its fields after "?"; anything else is taken as a form body
    // or a query on its own, fields from the start.
    std::size_t schemeEnd = text.find("://");
    bool isAddress = schemeEnd != std::string_view::npos && schemeEnd > 0 && text.find_first_of("?#&=") > schemeEnd;
    std::string out;
    out.reserve(text.size());
    if (!isAddress) {
        appendRedactingFields(text, out);
        return out;
    }
    std::size_t hostStart = schemeEnd + 3;
    std::size_t hostEnd = std::min(text.find_first_of("/?#", hostStart), text.size());
    std::string_view authority = text.substr(hostStart, hostEnd - hostStart);
    std::size_t at = authority.rfind('@');
    std::size_t colon = authority.find(':');
    out += text.substr(0, hostStart);
    if (at != std::string_view::npos && colon < at) {
        out += authority.substr(0, colon + 1);
        out += redactedText;
        out += authority.substr(at);
    } else {
        out += authority;
    }
    std::string_view rest = text.substr(hostEnd);
    std::size_t fields = rest.find_first_of("?#");
    // Copies the path together with the "?" or "#" that starts the fields.
    out += rest.substr(0, fields == std::string_view::npos ? rest.size() : fields + 1);
    if (fields != std::string_view::npos)
        appendRedactingFields(rest.substr(fields + 1), out);
    return out;
}

const char* logFileName(const char* path)
{
    if (!path)
        return "(null)";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void logLine(const void* object, const char* file, int line, const std::string& message)
{
    if (!isLoggingEnabled())
        return;
    // Formatted before locking, so the lock covers only the output.
    std::string text = stringWithFormat("<%p %@:(%d)> %@", object, logFileName(file), line, message);
    std::lock_guard lock(logMutex());
    // The hook runs under the mutex, so it receives lines one at a time, in the order they were
    // written.
    if (auto& hook = hookSlot()) {
        hook(text);
        return;
    }
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

LogHook setLogHook(LogHook hook)
{
    std::lock_guard lock(logMutex());
    LogHook previous = std::move(hookSlot());
    hookSlot() = std::move(hook);
    return previous;
}

LogCapture::LogCapture()
{
    // Read once per process, on the first capture.
    static const bool echo = [] {
        const char* value = std::getenv("KW_LOG_ECHO");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    m_previousEnabled = setLoggingEnabled(true);
    // The hook captures this, and the destructor replaces it before the members it touches are
    // destroyed.
    m_previous = setLogHook([this](const std::string& line) {
        if (echo)
            std::fprintf(stderr, "%s\n", line.c_str());
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    });
}

LogCapture::~LogCapture()
{
    setLogHook(std::move(m_previous));
    setLoggingEnabled(m_previousEnabled);
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::vector<std::string> LogCapture::messages() const
{
    std::vector<std::string> result;
    for (auto& line : lines()) {
        // The first "> " ends the "<%p file:(line)>" prefix, so a "> " inside the message itself
        // is kept.
        auto at = line.find("> ");
        result.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return result;
}

bool LogCapture::containsMessage(const std::string& message) const
{
    for (auto& m : messages()) {
        if (m == message)
            return true;
    }
    return false;
}

void LogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

} // namespace kw
