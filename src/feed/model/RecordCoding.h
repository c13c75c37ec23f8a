#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// How records are laid out in the record store: each record is a dictionary whose "$class" names
// its kind, followed by its fields under their keys; absent fields are left out.
namespace recordCoding {

constexpr std::string_view classKey = "$class";

inline Dictionary begin(std::string_view className)
{
    Dictionary record;
    record.set(std::string(classKey), Value(className));
    return record;
}

inline void putText(Dictionary& record, std::string_view key, const std::optional<std::string>& text)
{
    if (text)
        record.set(std::string(key), Value(*text));
}

// True when `record` is a record of that kind.
inline bool isRecord(const Value& record, std::string_view className)
{
    auto* name = record[classKey].stringPointer();
    return record.asDictionary() && name && *name == className;
}

// Missing keys and values of another type read as absent, false or 0.
inline std::optional<std::string> text(const Value& record, std::string_view key)
{
    return record[key].asString();
}

inline bool boolean(const Value& record, std::string_view key)
{
    return record[key].asBoolean().value_or(false);
}

// A list of records (entries, links), each encoded by its own kind.
template<typename Record>
Value encodeList(const std::vector<std::shared_ptr<Record>>& records)
{
    Value::Array encoded;
    encoded.reserve(records.size());
    for (auto& record : records)
        encoded.push_back(record->encode());
    return Value(std::move(encoded));
}

// The records of an archived list, in order, appended to `records`; false when one of them is not
// of the kind. A value that is no list decodes as an empty one.
template<typename Record>
bool decodeList(const Value& list, std::vector<std::shared_ptr<Record>>& records)
{
    auto* items = list.asArray();
    if (!items)
        return true;
    records.reserve(records.size() + items->size());
    for (auto& item : *items) {
        auto record = Record::decode(item);
        if (!record)
            return false;
        records.push_back(std::move(record));
    }
    return true;
}

} // namespace recordCoding

} // namespace kw
