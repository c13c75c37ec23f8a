#pragma once

#include "platform/foundation/Format.h"

#include <functional>
#include <mutex>
#include <string>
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

// Collects the lines logged while it exists, for tests that assert what was logged. Set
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
};

} // namespace kw

// KW_LOG("format", args...) inside a member function logs with the object's address;
// KW_LOG_AT(pointer, "format", args...) names the object explicitly (nullptr outside objects).
#define KW_LOG(...) ::kw::logLine(static_cast<const void*>(this), __FILE__, __LINE__, ::kw::stringWithFormat(__VA_ARGS__))
#define KW_LOG_AT(object, ...) ::kw::logLine(static_cast<const void*>(object), __FILE__, __LINE__, ::kw::stringWithFormat(__VA_ARGS__))
