/*
 * Tests the Value tree and its Dictionary. Lookups by key or index can be chained through nested
 * sections, and a missing or wrongly typed step reads as the absent value instead of failing.
 * Typed accessors give a value only for a node of their own type. The Dictionary keeps keys in
 * first-insertion order, replaces values in place, and must find every key through sets, removals,
 * copies and moves at small and large sizes.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// A dictionary nesting a dictionary and an array, with one value of each scalar kind, shared by
// the lookup tests.
Value sample()
{
    return Value(Dictionary {
        { "title", "News" },
        { "configuration", Dictionary { { "max_stories", 25 }, { "ratio", 0.5 }, { "show", true } } },
        { "modules", Value::Array { Dictionary { { "type", "feed" } }, "second" } },
    });
}

TEST(Value, TypedLookupsThroughSections)
{
    Value plist = sample();
    EXPECT_EQ(plist["title"].asString(), "News");
    EXPECT_EQ(plist["configuration"]["max_stories"].asInteger(), 25);
    // An integer also reads as a number, as 25.0.
    EXPECT_EQ(plist["configuration"]["max_stories"].asNumber(), 25.0);
    EXPECT_EQ(plist["configuration"]["ratio"].asNumber(), 0.5);
    EXPECT_EQ(plist["configuration"]["show"].asBoolean(), true);
    // An integer subscript indexes the array, and the key then looks inside the dictionary it
    // holds.
    EXPECT_EQ(plist["modules"][0]["type"].asString(), "feed");
    EXPECT_EQ(plist["modules"][1].asString(), "second");
}

TEST(Value, MissingSectionsAndWrongTypesReadAsAbsent)
{
    Value plist = sample();
    struct Case {
        const Value& value;
        const char* what;
    };
    // Each case is one way a chain of lookups can go wrong; the expected result is the absent
    // value every time.
    Case absentCases[] = {
        { plist["nothing"], "missing key" },
        { plist["nothing"]["deeper"]["still"], "through a missing section" },
        { plist["title"]["x"], "key into a string" },
        { plist["modules"]["type"], "key into an array" },
        { plist["modules"][2], "index past the end" },
        { plist["configuration"][0], "index into a dictionary" },
        { Value()[0]["a"], "into the absent value" },
    };
    for (auto& c : absentCases)
        EXPECT_TRUE(c.value.isAbsent()) << c.what;

    // Every typed accessor gives nothing for a node of another type.
    const Value& section = plist["configuration"];
    EXPECT_FALSE(section.asString());
    EXPECT_FALSE(section.asInteger());
    EXPECT_FALSE(section.asNumber());
    EXPECT_FALSE(section.asBoolean());
    EXPECT_FALSE(section.asDate());
    EXPECT_EQ(section.asData(), nullptr);
    EXPECT_EQ(section.asArray(), nullptr);
    EXPECT_FALSE(plist["title"].asDictionary());
    // Booleans and integers do not convert into each other.
    EXPECT_FALSE(plist["configuration"]["show"].asInteger()) << "a boolean is not a number";
    EXPECT_FALSE(plist["configuration"]["max_stories"].asBoolean()) << "a number is not a boolean";
}

TEST(Value, DictionaryKeepsFirstInsertionOrderAndReplacesInPlace)
{
    Dictionary dictionary;
    dictionary.set("b", 1);
    dictionary.set("a", 2);
    dictionary.set("c", 3);
    // Setting an existing key replaces its value but keeps its place, so the order stays b, a, c.
    dictionary.set("a", "replaced");
    std::vector<std::string> keys;
    for (auto& [key, value] : dictionary)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "b", "a", "c" }));
    EXPECT_EQ(dictionary.find("a")->asString(), "replaced");
    EXPECT_TRUE(dictionary.remove("b"));
    // remove() reports whether the key was there, so a second remove gives false.
    EXPECT_FALSE(dictionary.remove("b"));
    EXPECT_EQ(dictionary.size(), 2u);
}

// Large dictionaries look keys up through an index of their own; it must follow every change.
TEST(Value, LargeDictionariesFindEveryKeyThroughChanges)
{
    // The same sequence runs at three sizes, from 5 keys to 2000.
    for (int size : { 5, 17, 2000 }) {
        SCOPED_TRACE(size);
        Dictionary dictionary;
        for (int i = 0; i < size; ++i)
            dictionary.set("key" + std::to_string(i), i);
        dictionary.set("key1", "replaced");
        EXPECT_EQ(dictionary.size(), static_cast<size_t>(size));
        EXPECT_EQ(dictionary.find("key1")->asString(), "replaced");
        // Taken before the removals; the checks below show it keeps its own contents.
        Dictionary copy = dictionary;
        EXPECT_TRUE(dictionary.remove("key0"));
        EXPECT_TRUE(dictionary.remove("key3"));
        EXPECT_FALSE(dictionary.find("key0"));
        EXPECT_FALSE(dictionary.find("key3"));
        // Every key after the removed ones must still be found with its own value once the entries
        // around it have gone.
        for (int i = 4; i < size; ++i)
            ASSERT_EQ(dictionary.find("key" + std::to_string(i))->asInteger(), i) << i;
        dictionary.set("key0", "back");
        EXPECT_EQ(dictionary.find("key0")->asString(), "back");
        // Removing a key and setting it again puts it last, not back in its old place.
        EXPECT_EQ(std::prev(dictionary.end())->first, "key0") << "a key set again goes last";
        // The copy keeps what it held, whatever happens to the original.
        EXPECT_EQ(copy.size(), static_cast<size_t>(size));
        EXPECT_EQ(copy.find("key0")->asInteger(), 0);
        EXPECT_EQ(copy.find("key3")->asInteger(), 3);
        Dictionary moved = std::move(copy);
        // Builds the last key, for example "key1999" when size is 2000, to check a lookup in the
        // moved-to dictionary.
        EXPECT_EQ(moved.find(std::to_string(size - 1).insert(0, "key"))->asInteger(), size - 1);
        // copy was moved from, so this assigns into it and checks that the two compare equal.
        copy = moved;
        EXPECT_EQ(copy, moved);
        EXPECT_FALSE(moved.find("missing"));
    }
}

TEST(Value, LiteralsPickTheIntendedType)
{
    // A const char* converts to bool in C++, so this checks that a string literal still becomes a
    // String.
    EXPECT_EQ(Value("text").type(), Value::Type::String);
    EXPECT_EQ(Value(true).type(), Value::Type::Boolean);
    EXPECT_EQ(Value(7u).type(), Value::Type::Integer);
    EXPECT_EQ(Value(7.0f).type(), Value::Type::Real);
    // A null const char* gives the empty string.
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)).asString(), "");
    // Unix time 978307200 s is 0 seconds after the reference date, so the reference date lies that
    // many seconds after the Unix epoch.
    EXPECT_EQ(Date::fromUnixTime(978307200.0).secondsSinceReferenceDate, 0.0);
}

} // namespace
} // namespace kw
