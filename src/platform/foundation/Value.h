#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace kw {

class Value;

// A moment in time as property lists store it: seconds since 2001-01-01 00:00:00 UTC.
struct Date {
    static constexpr double unixTimeOfReferenceDate = 978307200.0;

    double secondsSinceReferenceDate = 0;

    static Date fromUnixTime(double seconds) { return Date { seconds - unixTimeOfReferenceDate }; }
    double unixTime() const { return secondsSinceReferenceDate + unixTimeOfReferenceDate; }
    auto operator<=>(const Date&) const = default;
};

// A property-list dictionary. Keys keep the order they were first set in, so a file read and
// written again keeps its layout.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);
    Dictionary(const Dictionary& other);
    Dictionary(Dictionary&&) noexcept = default;
    Dictionary& operator=(const Dictionary& other);
    Dictionary& operator=(Dictionary&&) noexcept = default;
    ~Dictionary();

    // nullptr when the key is missing.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Replaces the value in place when the key exists, else appends it.
    void set(std::string key, Value value);
    bool remove(std::string_view key);

    // Defined below Value: the entries' type is complete only there.
    size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    bool operator==(const Dictionary&) const;

private:
    // Past this many keys, look-ups go through m_positions instead of along the entries: a
    // dictionary read from a file can hold any number of keys, and filling it by looking each new
    // key up among all before it would take quadratic time.
    static constexpr size_t indexedSize = 16;

    void rebuildPositions();

    using Positions = std::unordered_multimap<size_t, size_t>;

    std::vector<Entry> m_entries;
    // Hash of a key -> position of its entry; none while the dictionary is small. Held apart so a
    // small dictionary, and so every Value, stays small.
    std::unique_ptr<Positions> m_positions;
};

// One node of a property list: a dictionary, array, string, integer, real, boolean, data or date,
// or absent. Look-ups never throw: indexing through a missing key, an index out of range or a
// node of the wrong type yields the absent value, and the typed accessors yield nothing unless the
// node has exactly that type, so `plist["section"]["key"].asString()` is safe on any input.
class Value {
public:
    enum class Type { Absent, String, Integer, Real, Boolean, Data, Date, Array, Dictionary };
    using Array = std::vector<Value>;
    using Data = std::vector<std::uint8_t>;

    Value() = default;
    Value(std::string text)
        : m_storage(std::move(text))
    {
    }
    Value(std::string_view text)
        : m_storage(std::string(text))
    {
    }
    Value(const char* text)
        : m_storage(std::string(text ? text : ""))
    {
    }
    Value(bool value)
        : m_storage(value)
    {
    }
    template<std::integral T>
        requires(!std::same_as<T, bool>)
    Value(T value)
        : m_storage(static_cast<std::int64_t>(value))
    {
    }
    template<std::floating_point T>
    Value(T value)
        : m_storage(static_cast<double>(value))
    {
    }
    Value(Data data)
        : m_storage(std::move(data))
    {
    }
    Value(kw::Date date)
        : m_storage(date)
    {
    }
    Value(Array array)
        : m_storage(std::move(array))
    {
    }
    Value(kw::Dictionary dictionary)
        : m_storage(std::move(dictionary))
    {
    }

    static const Value& absent();

    Type type() const { return static_cast<Type>(m_storage.index()); }
    bool isAbsent() const { return type() == Type::Absent; }
    explicit operator bool() const { return !isAbsent(); }

    std::optional<std::string> asString() const;
    // A text, or a number written as decimal text; nothing for other types.
    std::optional<std::string> asText() const;
    const std::string* stringPointer() const { return std::get_if<std::string>(&m_storage); }
    std::optional<std::int64_t> asInteger() const;
    std::optional<double> asReal() const;
    // An integer or a real, as a double.
    std::optional<double> asNumber() const;
    std::optional<bool> asBoolean() const;
    std::optional<kw::Date> asDate() const;
    const Data* asData() const { return std::get_if<Data>(&m_storage); }
    const Array* asArray() const { return std::get_if<Array>(&m_storage); }
    Array* asArray() { return std::get_if<Array>(&m_storage); }
    const kw::Dictionary* asDictionary() const { return std::get_if<kw::Dictionary>(&m_storage); }
    kw::Dictionary* asDictionary() { return std::get_if<kw::Dictionary>(&m_storage); }

    const Value& operator[](std::string_view key) const;
    const Value& operator[](size_t index) const;

    bool operator==(const Value&) const = default;

    // A short human-readable rendering for logs and test failures.
    std::string description() const;

private:
    std::variant<std::monostate, std::string, std::int64_t, double, bool, Data, kw::Date, Array, kw::Dictionary> m_storage;
};

inline size_t Dictionary::size() const { return m_entries.size(); }
inline bool Dictionary::empty() const { return m_entries.empty(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const { return m_entries.begin(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const { return m_entries.end(); }

const char* typeName(Value::Type type);
// "a dictionary", "an array": for messages about what a value turned out to be.
std::string typeNameWithArticle(Value::Type type);

} // namespace kw
