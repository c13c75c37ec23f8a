#include "platform/foundation/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kw {

namespace {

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

} // namespace

const char* logFileName(const char* path)
{
    if (!path)
        return "(null)";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void logLine(const void* object, const char* file, int line, const std::string& message)
{
    std::string text = stringWithFormat("<%p %@:(%d)> %@", object, logFileName(file), line, message);
    std::lock_guard lock(logMutex());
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
    static const bool echo = [] {
        const char* value = std::getenv("KW_LOG_ECHO");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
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
