#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// Small persistent settings under fixed keys, kept in memory and written to a property-list file
// by synchronize(). Safe to use from several threads.
class UserDefaults {
public:
    // The app's defaults: Preferences.plist in the data folder.
    static UserDefaults& standardUserDefaults();
    // Forgets the shared instance so the next use reads the data folder afresh (after start-up or
    // a test changes the data folder). Unsynchronized changes are dropped.
    static void resetStandardUserDefaults();

    static constexpr const char* fileName = "Preferences.plist";

    // Reads the file if it exists. A damaged file is moved aside to "<name>.damaged" (so nothing is
    // overwritten that someone may want back) and the defaults start empty.
    explicit UserDefaults(std::filesystem::path file);

    // Text values; numbers read as their decimal text, like the platform's defaults always did.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // true for a true boolean, a non-zero number, or a text "YES"/"true" (any case) or a non-zero integer text.
    bool boolForKey(std::string_view key) const;
    // 0 when missing or not numeric; reals are truncated, texts read by their leading integer.
    std::int64_t integerForKey(std::string_view key) const;
    // 0 when missing or not numeric; texts read by their leading decimal number.
    double doubleForKey(std::string_view key) const;
    std::optional<Dictionary> dictionaryForKey(std::string_view key) const;
    // The stored value as it is, or absent.
    Value objectForKey(std::string_view key) const;

    // Setting an absent value removes the key.
    void setObject(std::string_view key, Value value);
    void setString(std::string_view key, std::string value) { setObject(key, Value(std::move(value))); }
    void setBool(std::string_view key, bool value) { setObject(key, Value(value)); }
    void setInteger(std::string_view key, std::int64_t value) { setObject(key, Value(value)); }
    void setDouble(std::string_view key, double value) { setObject(key, Value(value)); }
    void removeObjectForKey(std::string_view key);

    // Writes the file atomically when something changed since the last write. A failure is logged
    // here, so a caller with nothing more to do about it discards the status (std::ignore = ...).
    Status synchronize();

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    Dictionary m_values;
    std::uint64_t m_generation = 0;
    std::uint64_t m_writtenGeneration = 0;
    // Serialises writers so the newest values are always the last ones renamed into place.
    std::mutex m_writeMutex;
};

} // namespace kw
