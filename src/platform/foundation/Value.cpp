/*
 * Dictionary keeps its entries in a vector in insertion order. Past indexedSize entries it also
 * keeps m_positions, which maps key hashes to vector indexes. find, set and remove keep the two in
 * step. Value holds one alternative in m_storage, and each accessor returns a value only for
 * matching kinds. operator[] returns a shared absent value for any miss, so lookups can be
 * chained. description renders values recursively for logs.
 */
#include "platform/foundation/Value.h"

#include "platform/foundation/Format.h"

namespace kw {

Dictionary::Dictionary(std::initializer_list<Entry> entries)
{
    // A key given more than once keeps a single entry, whose value is the last one given.
    for (auto& entry : entries)
        set(entry.first, entry.second);
}

Dictionary::Dictionary(const Dictionary& other)
    : m_entries(other.m_entries)
    , m_positions(other.m_positions ? std::make_unique<Positions>(*other.m_positions) : nullptr)
{
}

Dictionary& Dictionary::operator=(const Dictionary& other)
{
    if (this != &other) {
        m_entries = other.m_entries;
        m_positions = other.m_positions ? std::make_unique<Positions>(*other.m_positions) : nullptr;
    }
    return *this;
}

Dictionary::~Dictionary() = default;

const Value* Dictionary::find(std::string_view key) const
{
    if (!m_positions) {
        // At or below indexedSize there is no index, and find compares keys linearly.
        for (auto& entry : m_entries) {
            if (entry.first == key)
                return &entry.second;
        }
        return nullptr;
    }
    auto [first, last] = m_positions->equal_range(std::hash<std::string_view> {}(key));
    for (auto it = first; it != last; ++it) {
        // Entries whose keys share a hash are told apart by comparing the keys themselves.
        if (m_entries[it->second].first == key)
            return &m_entries[it->second].second;
    }
    return nullptr;
}

Value* Dictionary::find(std::string_view key)
{
    // The const lookup is reused. The const_cast is sound because *this is not const here.
    return const_cast<Value*>(std::as_const(*this).find(key));
}

void Dictionary::set(std::string key, Value value)
{
    // An existing key is updated in place and keeps its position in the order.
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    size_t hash = std::hash<std::string_view> {}(key);
    m_entries.emplace_back(std::move(key), std::move(value));
    // An index that already exists gets the new entry added. Otherwise the index is built once,
    // when the size first goes past indexedSize.
    if (m_positions)
        m_positions->emplace(hash, m_entries.size() - 1);
    else if (m_entries.size() > indexedSize)
        rebuildPositions();
}

bool Dictionary::remove(std::string_view key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == key) {
            m_entries.erase(it);
            // The entries after it moved down one place.
            rebuildPositions();
            return true;
        }
    }
    return false;
}

void Dictionary::rebuildPositions()
{
    m_positions.reset();
    if (m_entries.size() <= indexedSize)
        return;
    m_positions = std::make_unique<Positions>();
    m_positions->reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_positions->emplace(std::hash<std::string_view> {}(m_entries[i].first), i);
}

bool Dictionary::operator==(const Dictionary& other) const
{
    // The comparison is made in order, so dictionaries with the same pairs inserted in different
    // orders compare unequal.
    return m_entries == other.m_entries;
}

const Value& Value::absent()
{
    // This single static instance lets operator[] return a reference even on a miss.
    static const Value value;
    return value;
}

std::optional<std::string> Value::asString() const
{
    // Only strings are returned here. Use asText to get numbers as text as well.
    if (auto* text = std::get_if<std::string>(&m_storage))
        return *text;
    return std::nullopt;
}

std::optional<std::string> Value::asText() const
{
    if (auto* text = std::get_if<std::string>(&m_storage))
        return *text;
    if (auto* integer = std::get_if<std::int64_t>(&m_storage))
        return std::to_string(*integer);
    // %g keeps six significant digits: 0.5 gives "0.5", 3.14159265 gives "3.14159" and 1e20 gives
    // "1e+20". Booleans give nothing.
    if (auto* real = std::get_if<double>(&m_storage))
        return stringWithFormat("%g", *real);
    return std::nullopt;
}

std::optional<std::int64_t> Value::asInteger() const
{
    if (auto* value = std::get_if<std::int64_t>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<double> Value::asReal() const
{
    if (auto* value = std::get_if<double>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<double> Value::asNumber() const
{
    // Integers convert to double, so very large ones lose precision.
    if (auto* value = std::get_if<std::int64_t>(&m_storage))
        return static_cast<double>(*value);
    return asReal();
}

std::optional<bool> Value::asBoolean() const
{
    if (auto* value = std::get_if<bool>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<Date> Value::asDate() const
{
    if (auto* value = std::get_if<Date>(&m_storage))
        return *value;
    return std::nullopt;
}

const Value& Value::operator[](std::string_view key) const
{
    // A value that is not a dictionary gives absent, so v["a"]["b"] on a text or a missing key is
    // simply absent.
    if (auto* dictionary = asDictionary()) {
        if (auto* value = dictionary->find(key))
            return *value;
    }
    return absent();
}

const Value& Value::operator[](size_t index) const
{
    if (auto* array = asArray(); array && index < array->size())
        return (*array)[index];
    return absent();
}

const char* typeName(Value::Type type)
{
    switch (type) {
    case Value::Type::Absent:
        return "absent";
    case Value::Type::String:
        return "string";
    case Value::Type::Integer:
        return "integer";
    case Value::Type::Real:
        return "real";
    case Value::Type::Boolean:
        return "boolean";
    case Value::Type::Data:
        return "data";
    case Value::Type::Date:
        return "date";
    case Value::Type::Array:
        return "array";
    case Value::Type::Dictionary:
        return "dictionary";
    }
    return "unknown";
}

std::string typeNameWithArticle(Value::Type type)
{
    std::string name = typeName(type);
    // This checks only the first letter of the name: "integer" and "array" take "an", while
    // "string" and "data" take "a".
    bool vowel = name[0] == 'a' || name[0] == 'i' || name[0] == 'e' || name[0] == 'o' || name[0] == 'u';
    return (vowel ? "an " : "a ") + name;
}

std::string Value::description() const
{
    switch (type()) {
    case Type::Absent:
        return "(absent)";
    case Type::String:
        // The text is quoted but its contents are not escaped.
        return "\"" + *stringPointer() + "\"";
    case Type::Integer:
        return std::to_string(*asInteger());
    case Type::Real:
        return stringWithFormat("%g", *asReal());
    case Type::Boolean:
        return *asBoolean() ? "true" : "false";
    case Type::Data:
        return stringWithFormat("<%u bytes>", asData()->size());
    case Type::Date:
        return stringWithFormat("<date %.3f>", asDate()->secondsSinceReferenceDate);
    case Type::Array: {
        std::string out = "(";
        for (auto& item : *asArray())
            out += (out.size() > 1 ? ", " : "") + item.description();
        return out + ")";
    }
    case Type::Dictionary: {
        std::string out = "{";
        for (auto& [key, item] : *asDictionary())
            out += (out.size() > 1 ? ", " : "") + key + " = " + item.description();
        return out + "}";
    }
    }
    return {};
}

} // namespace kw
