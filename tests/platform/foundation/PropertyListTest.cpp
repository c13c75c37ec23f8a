#include "platform/foundation/PropertyList.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Format.h"
#include "support/CommaDecimalLocale.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kw {
namespace {

Value everyKind()
{
    Value::Data bytes { 0x00, 0xff, 0x10, 0x00, 0x7f };
    return Value(Dictionary {
        { "zeta", "first key stays first" },
        { "text", "Grüße, 日本, <&> \"quoted\"" },
        { "empty", "" },
        { "integer", 1234567890123LL },
        { "negative", -42 },
        { "real", 3.25 },
        { "yes", true },
        { "no", false },
        { "data", bytes },
        // XML keeps dates to the second; binary keeps fractions (checked below).
        { "date", Date { 123456789.0 } },
        { "list", Value::Array { 1, "two", Value::Array {}, Dictionary {} } },
        { "nested", Dictionary { { "inner", Dictionary { { "deep", "value" } } } } },
        { "alpha", "last key stays last" },
    });
}

TEST(PropertyList, RoundTripsEveryKindInBothForms)
{
    for (auto format : { PropertyList::Format::XML, PropertyList::Format::Binary }) {
        SCOPED_TRACE(format == PropertyList::Format::XML ? "XML" : "binary");
        auto bytes = PropertyList::write(everyKind(), format);
        ASSERT_TRUE(bytes) << bytes.error();
        auto back = PropertyList::read(std::span<const std::uint8_t>(bytes.value()));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back.value(), everyKind()) << back->description();
    }
    for (Date date : { Date { 123456789.25 }, Date { -86400.0 } }) {
        auto binary = PropertyList::write(Value(date), PropertyList::Format::Binary);
        ASSERT_TRUE(binary);
        EXPECT_EQ(PropertyList::read(std::span<const std::uint8_t>(binary.value()))->asDate(), date);
    }
}

TEST(PropertyList, IllFormedUTF8IsRepairedSoTheFileStaysReadable)
{
    // A stray byte in one feed entry must not make the whole archive unreadable.
    struct Case {
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        { "many.example.\xefrg", "many.example.\xef\xbf\xbdrg" },
        { "caf\xe9", "caf\xef\xbf\xbd" },
        { "cut \xe2\x80", "cut \xef\xbf\xbd\xef\xbf\xbd" },
        { "surrogate \xed\xa0\x80", "surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "fine \xc3\xa9 \xf0\x9f\x98\x80", "fine \xc3\xa9 \xf0\x9f\x98\x80" },
    };
    for (auto& c : cases) {
        for (auto format : { PropertyList::Format::XML, PropertyList::Format::Binary }) {
            auto bytes = PropertyList::write(Value(Dictionary { { c.text, c.text }, { "after", 1 } }), format);
            ASSERT_TRUE(bytes);
            auto back = PropertyList::read(std::span<const std::uint8_t>(bytes.value()));
            ASSERT_TRUE(back) << c.stored << ": " << back.error();
            EXPECT_EQ(back.value()[c.stored].asString(), c.stored);
            EXPECT_EQ(back.value()["after"].asInteger(), 1);
        }
    }
}

TEST(PropertyList, DetectsTheFormOnRead)
{
    auto xml = PropertyList::write(Value(Dictionary { { "k", 1 } }), PropertyList::Format::XML);
    auto binary = PropertyList::write(Value(Dictionary { { "k", 1 } }), PropertyList::Format::Binary);
    ASSERT_TRUE(xml && binary);
    EXPECT_EQ(std::string(xml->begin(), xml->begin() + 5), "<?xml");
    EXPECT_EQ(std::string(binary->begin(), binary->begin() + 8), "bplist00");
    EXPECT_EQ(PropertyList::read(std::span<const std::uint8_t>(xml.value())).value(),
              PropertyList::read(std::span<const std::uint8_t>(binary.value())).value());
}

TEST(PropertyList, ReadsHandWrittenXml)
{
    auto value = PropertyList::read(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>app_name</key><string>Demo &amp; Co</string>
    <key>max_stories</key><integer>25</integer>
    <key>show_intro_video</key><false/>
    <key>modules</key>
    <array><dict><key>title</key><string>News</string></dict></array>
</dict>
</plist>)");
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(value.value()["app_name"].asString(), "Demo & Co");
    EXPECT_EQ(value.value()["max_stories"].asInteger(), 25);
    EXPECT_EQ(value.value()["show_intro_video"].asBoolean(), false);
    EXPECT_EQ(value.value()["modules"][0]["title"].asString(), "News");
}

// A binary list whose object i is an array referring twice to object i + 1 (the last object an
// integer, or with `cycle`, an array referring back to the first): tiny bytes, huge expansion.
std::string sharedChainBinaryList(int levels, bool cycle)
{
    std::string bytes = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (int i = 0; i < levels; ++i) {
        offsets.push_back(bytes.size());
        bytes += static_cast<char>(0xA2);
        bytes += static_cast<char>(i + 1);
        bytes += static_cast<char>(i + 1);
    }
    offsets.push_back(bytes.size());
    if (cycle) {
        bytes += static_cast<char>(0xA1);
        bytes += static_cast<char>(0);
    } else {
        bytes += static_cast<char>(0x10);
        bytes += static_cast<char>(7);
    }
    std::uint64_t tableOffset = bytes.size();
    for (auto offset : offsets)
        bytes += static_cast<char>(offset);
    std::string trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = static_cast<char>(offsets.size());
    trailer[31] = static_cast<char>(tableOffset);
    return bytes + trailer;
}

// Files carry reals with a decimal point whatever language the device speaks.
TEST(PropertyList, RealsReadTheSameInACommaLocale)
{
    test::CommaDecimalLocale german;
    ASSERT_TRUE(german.isSet()) << "no " << test::CommaDecimalLocale::name << " locale and localedef could not make one";
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << "the locale reads a decimal comma";
    auto read = PropertyList::read("<plist><dict><key>ratio</key><real>1.5</real></dict></plist>");
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value()["ratio"].asReal(), 1.5);
    for (auto format : { PropertyList::Format::XML, PropertyList::Format::Binary }) {
        auto written = PropertyList::write(Value(0.25), format);
        ASSERT_TRUE(written);
        auto back = PropertyList::read(std::span<const std::uint8_t>(written.value()));
        ASSERT_TRUE(back);
        EXPECT_EQ(back.value().asReal(), 0.25);
    }
}

TEST(PropertyList, BinaryGraphsAreExpandedOnlyWithinBounds)
{
    auto small = PropertyList::read(sharedChainBinaryList(3, false));
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(small.value()[1][0][1].asInteger(), 7) << "modest sharing is fine";
    auto bomb = PropertyList::read(sharedChainBinaryList(60, false));
    ASSERT_FALSE(bomb);
    EXPECT_NE(bomb.error().find("expands"), std::string::npos) << bomb.error();
    auto cycle = PropertyList::read(sharedChainBinaryList(4, true));
    ASSERT_FALSE(cycle);
    EXPECT_NE(cycle.error().find("refers to itself"), std::string::npos) << cycle.error();
}

std::string bigEndian(std::uint64_t value, int width)
{
    std::string bytes;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
    return bytes;
}

// The marker of a string, data or container object of `count` elements, with the count after it
// when it does not fit in the marker.
std::string markerWithCount(unsigned char type, std::uint64_t count)
{
    if (count < 15)
        return std::string(1, static_cast<char>(type << 4 | count));
    return std::string(1, static_cast<char>(type << 4 | 0xF)) + static_cast<char>(0x13) + bigEndian(count, 8);
}

// An array object of the binary form, referring to objects by index with 4-byte references.
std::string arrayObject(const std::vector<std::uint32_t>& references)
{
    std::string bytes = markerWithCount(0xA, references.size());
    for (auto reference : references)
        bytes += bigEndian(reference, 4);
    return bytes;
}

// A binary list of the given encoded objects, the first one its top.
std::string binaryList(const std::vector<std::string>& objects)
{
    std::string bytes = "bplist00";
    std::string table;
    for (auto& object : objects) {
        table += bigEndian(bytes.size(), 4);
        bytes += object;
    }
    std::uint64_t tableOffset = bytes.size();
    return bytes + table + std::string(6, '\0') + '\x04' + '\x04' + bigEndian(objects.size(), 8) + bigEndian(0, 8)
        + bigEndian(tableOffset, 8);
}

// Writers store equal strings (and may store any object) once and refer to it from every place;
// a parser copies it back for each reference, so a small file can stand for gigabytes.
TEST(PropertyList, BinaryListsAreRefusedWhenTheyExpandFarBeyondTheFile)
{
    auto repeated = [](const Value& item, int times) { return Value(Value::Array(static_cast<size_t>(times), item)); };
    auto written = [](const Value& value) {
        auto bytes = PropertyList::write(value, PropertyList::Format::Binary);
        return std::string(bytes->begin(), bytes->end());
    };
    std::vector<std::uint32_t> sameObject(2000, 1);
    std::vector<std::uint32_t> everyObject;
    std::vector<std::string> integers { "" };
    for (std::uint32_t i = 1; i <= 150000; ++i) {
        everyObject.push_back(i);
        integers.push_back(std::string(1, '\x12') + bigEndian(i, 4));
    }
    integers[0] = arrayObject(everyObject);
    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    const Case cases[] = {
        { "one long string in thousands of places", written(repeated(std::string(20000, 'Z'), 1000)), false },
        { "one long UTF-16 string in thousands of places", written(repeated(std::string(5000, 'x') + "日本", 1500)), false },
        { "a shared record fanned out", written(repeated(Dictionary { { "name", std::string(20000, 'n') } }, 1000)), false },
        { "one block of data in thousands of places", binaryList({ arrayObject(sameObject), markerWithCount(0x4, 30000) + std::string(30000, 'd') }), false },
        { "repeated keys and short values", written(repeated(Dictionary { { "type", "rss" }, { "enabled", true } }, 5000)), true },
        { "a long text repeated twenty times", written(repeated(std::string(1 << 20, 'a'), 20)), true },
        { "150,000 distinct integers", binaryList(integers), true },
            };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = PropertyList::read(c.bytes);
        EXPECT_EQ(bool(read), c.accepted) << c.bytes.size() << " bytes: " << (read ? "read" : read.error());
        if (!read) {
            EXPECT_NE(read.error().find("expands"), std::string::npos) << read.error();
        }
    }
}

// A reader whose own writer stores a long text once for many places names the most that writer
// makes: within it a list far smaller than what it expands into is read, past it the list is
// refused, and the check a writer runs before storing says the same as the read.
TEST(PropertyList, AReaderMayNameTheMostItsWriterMakes)
{
    // One 1 MB text in 40 places: 40 MB from a file of 1 MB, past the bound in proportion to it.
    auto written = PropertyList::write(Value(Value::Array(40, std::string(1 << 20, 's'))), PropertyList::Format::Binary);
    ASSERT_TRUE(written);
    std::string bytes(written->begin(), written->end());
    ASSERT_LT(bytes.size(), std::size_t(2) << 20);
    struct Case {
        std::uint64_t ceiling;
        bool read;
    };
    const Case cases[] = {
        { 0, false },
        { std::uint64_t(39) << 20, false },
        { std::uint64_t(41) << 20, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.ceiling);
        auto read = PropertyList::read(bytes, c.ceiling);
        EXPECT_EQ(bool(read), c.read) << (read ? "read" : read.error());
        EXPECT_EQ(bool(PropertyList::checkExpansion(bytes, c.ceiling)), c.read);
        if (read) {
            EXPECT_EQ(read->asArray()->size(), 40u);
        }
    }
    // A named ceiling never lowers the bound in proportion to the file.
    auto modest = PropertyList::write(Value(Value::Array(20, std::string(1 << 20, 'm'))), PropertyList::Format::Binary);
    EXPECT_TRUE(PropertyList::read(std::string(modest->begin(), modest->end()), 1));
}

TEST(PropertyList, MalformedInputGivesAnErrorNotACrash)
{
    auto good = PropertyList::write(everyKind(), PropertyList::Format::Binary).value();
    std::string truncatedBinary(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::string damagedTrailer(good.begin(), good.end());
    for (size_t i = damagedTrailer.size() - 26; i < damagedTrailer.size(); ++i)
        damagedTrailer[i] = '\xff';
    // Deep enough to overflow the stack of a recursive reader (or of libplist freeing its tree).
    auto deepXML = [](const std::string& open, const std::string& close) {
        std::string deep = "<plist>";
        for (int i = 0; i < 200000; ++i)
            deep += open;
        for (int i = 0; i < 200000; ++i)
            deep += close;
        return deep + "</plist>";
    };
    // libplist aborts the process on a dictionary key with a NUL inside.
    auto nulKey = PropertyList::write(Value(Dictionary { { "kx", 1 } }), PropertyList::Format::Binary).value();
    std::string nulKeyBinary(nulKey.begin(), nulKey.end());
    nulKeyBinary[nulKeyBinary.find("kx") + 1] = '\0';

    struct Case {
        std::string bytes;
        const char* what;
    };
    Case cases[] = {
        { "", "empty" },
        { "hello, world", "plain text" },
        { "<plist><dict><key>a</key><string>b</string>", "truncated XML" },
        { "<?xml version=\"1.0\"?><plist><dict><key>a</dict></plist>", "mismatched tags" },
        { "<html><body>not a plist</body></html>", "another XML document" },
        { "bplist00", "binary magic only" },
        { truncatedBinary, "truncated binary" },
        { damagedTrailer, "binary with a damaged trailer" },
        { deepXML("<array>", "</array>"), "absurdly deep arrays" },
        { deepXML("<dict><key>k</key>", "</dict>"), "absurdly deep dictionaries" },
        { nulKeyBinary, "binary key with a NUL inside" },
    };
    for (auto& c : cases) {
        auto result = PropertyList::read(c.bytes);
        EXPECT_FALSE(result) << c.what;
        if (!result) {
            EXPECT_FALSE(result.error().empty()) << c.what;
        }
    }
}

TEST(PropertyList, TextErrorsSayWhere)
{
    auto result = PropertyList::read(std::string("<?xml version=\"1.0\"?>\n<plist>\n<dict>\n<key>a</dict>\n</plist>\n"));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("line 4"), std::string::npos) << result.error();
    // A lost </dict> is noticed by the parser only where the tags stop matching, at the end; the
    // indentation says which <dict> was left open.
    auto unclosed = PropertyList::read(std::string("<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                                   "\t<key>configuration</key>\n\t<dict>\n\t\t<key>login</key>\n\t\t<false/>\n"
                                                   "\t<key>modules</key>\n\t<array>\n\t</array>\n</dict>\n</plist>\n"));
    ASSERT_FALSE(unclosed);
    EXPECT_EQ(unclosed.error().rfind("line 5: <dict> is not closed", 0), 0u) << unclosed.error();
    EXPECT_NE(unclosed.error().find("line 12"), std::string::npos) << unclosed.error();
    auto other = PropertyList::read(std::string("<rss version=\"2.0\"></rss>"));
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().find("<rss>"), std::string::npos) << other.error();
}

TEST(PropertyList, FilesAreWrittenWholeAndReadBack)
{
    test::TempFolder folder;
    auto path = folder / "list.plist";
    ASSERT_TRUE(PropertyList::writeFile(path, everyKind(), PropertyList::Format::Binary));
    ASSERT_TRUE(PropertyList::writeFile(path, Value(Dictionary { { "second", 2 } }), PropertyList::Format::XML));
    auto back = PropertyList::readFile(path);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value(), Value(Dictionary { { "second", 2 } }));
    // Only the file itself remains: no temporary files left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

    auto missing = PropertyList::readFile(folder / "missing.plist");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing.plist"), std::string::npos);
    EXPECT_FALSE(PropertyList::write(Value(), PropertyList::Format::XML)) << "nothing to write";
}

} // namespace
} // namespace kw
