#pragma once

#include "platform/foundation/Format.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// Writes one log line "<0x... File.cpp:(123)> message" to stderr, or to the capture hook when
// one is installed. Lines from several threads never interleave.
void logLine(const void* object, const char* file, int line, const std::string& message);

// The file part of a source path, as log lines show it.
const char* logFileName(const char* path);

// Receives every log line (without the trailing newline) instead of stderr.
using LogHook = std::function<void(const std::string& line)>;
LogHook setLogHook(LogHook hook);

// Whether log lines are made at all. Off, KW_LOG and KW_LOG_AT neither evaluate their arguments
// nor format anything: a run that shows no log must not pay for one (a line quoting a large
// answer costs its size again, every time). On unless an entry point turns it off; a LogCapture
// turns it on while it exists. Returns the previous state.
bool setLoggingEnabled(bool enabled);
bool isLoggingEnabled();

// What a log line shows in place of a key, secret, token or password: "[redacted]" (an empty
// value stays empty, which tells that none was configured without telling anything else).
std::string redactedSecret(std::string_view secret);
// An address, a query or a form body ("a=1&b=2") as a log line may show it: the values of fields
// whose names speak of keys, secrets, tokens, signatures, sessions, verifiers or passwords are
// redacted, and so is the password of an address's "user:password@".
std::string redactingCredentials(std::string_view addressOrForm);
// Whether a field (a query parameter, a form field, a JSON member) of this name carries a
// credential by the rule above.
bool isCredentialName(std::string_view name);

// Collects the lines logged while it exists, for tests that assert what was logged; logging is
// on while it does, whatever the state before. Set
// KW_LOG_ECHO=1 to see captured lines on stderr too.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // The message parts (after "> "), which is what most tests care about.
    std::vector<std::string> messages() const;
    bool containsMessage(const std::string& message) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    LogHook m_previous;
    bool m_previousEnabled = true;
};

} // namespace kw

// KW_LOG("format", args...) inside a member function logs with the object's address;
// KW_LOG_AT(pointer, "format", args...) names the object explicitly (nullptr outside objects).
// With logging off, neither the arguments nor the format are evaluated.
#define KW_LOG(...) \
    (::kw::isLoggingEnabled() ? ::kw::logLine(static_cast<const void*>(this), __FILE__, __LINE__, ::kw::stringWithFormat(__VA_ARGS__)) : void())
#define KW_LOG_AT(object, ...) \
    (::kw::isLoggingEnabled() ? ::kw::logLine(static_cast<const void*>(object), __FILE__, __LINE__, ::kw::stringWithFormat(__VA_ARGS__)) : void())
