/*
 * UserDefaults keeps a dictionary in memory, loaded once from its property-list file, and guards
 * it with m_mutex for every read and change. Each change raises m_generation. synchronize compares
 * m_generation with m_writtenGeneration to decide whether a write is needed. The shared instance
 * is built lazily for the current data folder and can be retired, so the next use builds a new
 * one.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ProcessInstance.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"

#include <cmath>
#include <memory>
#include <vector>

namespace kw {

namespace {

// Never destroyed (see ProcessInstance): threads may still read defaults while the process exits.
ProcessInstance<UserDefaults>& standardInstance()
{
    static auto* instance = new ProcessInstance<UserDefaults>;
    return *instance;
}

} // namespace

UserDefaults& UserDefaults::standardUserDefaults()
{
    // The path is worked out inside the factory, so whichever instance it creates uses the data
    // folder current at that moment.
    return standardInstance().get([] { return new UserDefaults(Paths::dataFolder() / fileName); });
}

void UserDefaults::resetStandardUserDefaults()
{
    standardInstance().retire();
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : m_file(std::move(file))
{
    std::error_code error;
    // An error while checking counts as "no file", and the defaults start empty.
    if (!std::filesystem::exists(m_file, error))
        return;
    auto loaded = PropertyList::readFile(m_file);
    // A file that parses but whose root is not a dictionary is treated as damaged, the same as one
    // that does not parse.
    if (loaded && loaded->asDictionary()) {
        m_values = *loaded->asDictionary();
        return;
    }
    auto aside = m_file;
    aside += ".damaged";
    std::filesystem::rename(m_file, aside, error);
    KW_LOG("user defaults %@ unreadable (%@); moved to %@ and starting empty", m_file.string(),
           loaded ? std::string("not a dictionary") : loaded.error(), aside.string());
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    return objectForKey(key).asText();
}

bool UserDefaults::boolForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    if (auto boolean = value.asBoolean())
        return *boolean;
    // asNumber covers both integers and reals, so 0.0 reads as false and 2 as true.
    if (auto number = value.asNumber())
        return *number != 0;
    if (auto text = value.asString()) {
        if (equalsIgnoringASCIICase(*text, "yes") || equalsIgnoringASCIICase(*text, "true"))
            return true;
        // Any other text counts as true only when leadingInteger finds a non-zero integer in it.
        auto integer = leadingInteger(*text);
        return integer && *integer != 0;
    }
    return false;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    if (auto integer = value.asInteger())
        return *integer;
    if (auto real = value.asReal())
        return std::isfinite(*real) ? static_cast<std::int64_t>(*real) : 0;
    if (auto boolean = value.asBoolean())
        return *boolean ? 1 : 0;
    if (auto text = value.asString())
        return leadingInteger(*text).value_or(0);
    return 0;
}

double UserDefaults::doubleForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    // Integers are included here, converted to double.
    if (auto number = value.asNumber())
        return *number;
    if (auto boolean = value.asBoolean())
        return *boolean ? 1 : 0;
    if (auto text = value.asString())
        return leadingDouble(*text).value_or(0);
    return 0;
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    // The dictionary is copied out while the lock is held, so the caller's copy does not depend on
    // later changes.
    if (auto* value = m_values.find(key)) {
        if (auto* dictionary = value->asDictionary())
            return *dictionary;
    }
    return std::nullopt;
}

Value UserDefaults::objectForKey(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    if (auto* value = m_values.find(key))
        return *value;
    return Value();
}

void UserDefaults::setObject(std::string_view key, Value value)
{
    if (value.isAbsent()) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard lock(m_mutex);
    m_values.set(std::string(key), std::move(value));
    // Every set counts as a change, even one that stores an equal value, so the next synchronize
    // writes.
    ++m_generation;
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    // Removing a key that is not there leaves the generation alone, so no write follows.
    if (m_values.remove(key))
        ++m_generation;
}

Status UserDefaults::synchronize()
{
    // m_writeMutex is held for the whole write. m_mutex is held only while the snapshot is taken,
    // so readers and setters are not blocked by file I/O.
    std::lock_guard writeLock(m_writeMutex);
    Value snapshot;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_generation == m_writtenGeneration)
            return Status::success();
        snapshot = Value(m_values);
        generation = m_generation;
    }
    if (auto folder = ensureFolder(m_file.parent_path()); !folder) {
        KW_LOG("writing user defaults failed: %@", folder.error());
        return folder;
    }
    auto written = PropertyList::writeFile(m_file, snapshot, PropertyList::Format::XML);
    if (!written) {
        KW_LOG("writing user defaults failed: %@", written.error());
        return written;
    }
    std::lock_guard lock(m_mutex);
    // This records the generation of the snapshot, not the current one. Say a change lands during
    // the write, raising the generation from 5 to 6 while 5 is written: then 6 ≠ 5 and the next
    // call writes again.
    m_writtenGeneration = generation;
    return Status::success();
}

} // namespace kw
