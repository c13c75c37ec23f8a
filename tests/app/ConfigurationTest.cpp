/*
 * Checks how the app reads its configuration: the readers that turn loosely typed property-list
 * values into booleans, numbers, texts, colours and module kinds, the decisions start-up takes
 * from global.plist, the one-time load of that file through GlobalVariables, and the bundle's
 * Info.plist. The reader tests pass Value objects in directly or parse small plists the way the
 * app does, then compare against tables of expected results. The GlobalVariables fixtures point
 * Paths at a temporary bundle folder and reset the cached configuration before and after each
 * test, because getPlist keeps its first result. The bundle tests change environment variables and
 * restore them before they end.
 */
#include "app/BundleInfo.h"
#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "support/CommaDecimalLocale.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace kw {
namespace {

// The table fixes the rules case by case. Dictionaries, arrays and an absent value read as false.
// Numbers are true when nonzero, so 0.5 counts. Texts follow the table rather than a plain numeric
// parse: "0001" is false, while "-1" and "  +7 apples" are true.
TEST(ConfigReaders, Booleans)
{
    struct Case {
        Value value;
        bool expected;
    };
    Case cases[] = {
        { Value(true), true },
        { Value(false), false },
        { Value(1), true },
        { Value(0), false },
        { Value(0.5), true },
        { Value("YES"), true },
        { Value("yes"), true },
        { Value("True"), true },
        { Value("  +7 apples"), true },
        { Value("-1"), true },
        { Value("no"), false },
        { Value("0"), false },
        { Value("0001"), false },
        { Value(""), false },
        { Value("   "), false },
        { Value(Dictionary { { "a", true } }), false },
        { Value(Value::Array { true }), false },
        { Value(), false },
    };
    // description() names the failing input in the message, since the rows carry no labels of
    // their own.
    for (auto& c : cases)
        EXPECT_EQ(readBoolean(c.value), c.expected) << c.value.description();
}

// numberValue gives nullopt for anything it cannot read as a number, booleans and dictionaries
// included. A text is read from its leading number: " -3.5e1xyz" skips the space, reads -3.5e1 and
// stops at 'x', giving -35.
TEST(ConfigReaders, NumbersAndTexts)
{
    struct Case {
        Value value;
        std::optional<double> number;
    };
    Case cases[] = {
        { Value(25), 25 },
        { Value(2.5), 2.5 },
        { Value("25"), 25 },
        { Value(" -3.5e1xyz"), -35 },
        { Value("abc"), std::nullopt },
        { Value(true), std::nullopt },
        { Value(Dictionary {}), std::nullopt },
        { Value(), std::nullopt },
    };
    for (auto& c : cases) {
        EXPECT_EQ(numberValue(c.value), c.number) << c.value.description();
        // value_or(0) stands for readNumber's fallback, so each row checks both readers against
        // one expectation.
        EXPECT_EQ(readNumber(c.value), c.number.value_or(0)) << c.value.description();
    }
    // readText only separates texts from non-texts, so an empty string still comes back present.
    EXPECT_EQ(readText(Value("")), std::optional<std::string>("")) << "empty text is not absent";
    EXPECT_EQ(readText(Value(5)), std::nullopt);
    EXPECT_EQ(readText(Value()), std::nullopt);
}

// Configuration files are written with a decimal point whatever language the device speaks.
TEST(ConfigReaders, NumbersReadTheSameInACommaLocale)
{
    test::CommaDecimalLocale german;
    // If no comma-decimal locale could be set, the test stops here instead of passing without
    // having checked anything.
    ASSERT_TRUE(german.isSet()) << "no " << test::CommaDecimalLocale::name << " locale and localedef could not make one";
    // strtod stopping at the point and returning 1.0 shows the locale really expects a comma. The
    // readers below are therefore checked where a locale-dependent parse would go wrong.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << "the locale reads a decimal comma";
    EXPECT_EQ(numberValue(Value("1.5")), 1.5);
    // Components are read on a 0 to 255 scale and alpha is fixed at 1, so "127.5" gives 0.5 and
    // "255" gives 1.
    EXPECT_EQ(readColour(Value(Dictionary { { "x_red", "127.5" }, { "x_green", "0" }, { "x_blue", "255" } }), "x_"), (Colour { 0.5, 0, 1, 1 }));
    auto plist = PropertyList::read("<plist><dict><key>configuration</key><dict><key>max_stories</key><string>25.9</string></dict></dict></plist>");
    ASSERT_TRUE(plist);
    // The text "25.9", read through a whole parsed file, gives 25, so maxStories cuts toward zero
    // rather than rounding.
    EXPECT_EQ(maxStories(*plist), 25);
}

// maxStories falls back to 100 when max_stories is missing, unreadable, an array or zero. A
// negative value passes through unchanged, and 25.9 gives 25.
TEST(ConfigReaders, MaxStories)
{
    struct Case {
        Value value;
        std::int64_t expected;
    };
    Case cases[] = {
        { Value(), 100 },
        { Value(0), 100 },
        { Value("abc"), 100 },
        { Value("25"), 25 },
        { Value(25), 25 },
        { Value(25.9), 25 },
        { Value(-1), -1 },
        { Value(Value::Array { 5 }), 100 },
    };
    for (auto& c : cases) {
        Value plist(Dictionary { { "configuration", Dictionary { { "max_stories", c.value } } } });
        // For the absent row the key is left out of the configuration entirely, rather than stored
        // with an absent value.
        if (c.value.isAbsent())
            plist = Value(Dictionary { { "configuration", Dictionary {} } });
        EXPECT_EQ(maxStories(plist), c.expected) << c.value.description();
    }
    // The same default applies when there is no configuration at all.
    EXPECT_EQ(maxStories(Value()), 100) << "no configuration at all";
}

// readColour treats a missing or non-numeric component as 0 (a dictionary in x_red included), so
// green 255 and blue "51" give (0, 1, 0.2, 1). hasColour reports false unless all three components
// are present.
TEST(ConfigReaders, ColourComponentsMissingInAnExistingSectionReadAsZero)
{
    Value configuration(Dictionary { { "row_title_green", 255 }, { "row_title_blue", "51" } });
    EXPECT_EQ(readColour(configuration, "row_title_"), (Colour { 0, 1, 0.2, 1 }));
    EXPECT_FALSE(hasColour(configuration, "row_title_"));
    Value full(Dictionary { { "header_bg_red", 255 }, { "header_bg_green", 0 }, { "header_bg_blue", 0 } });
    EXPECT_TRUE(hasColour(full, "header_bg_"));
    EXPECT_EQ(readColour(full, "header_bg_"), (Colour { 1, 0, 0, 1 }));
    EXPECT_EQ(readColour(Value(Dictionary { { "x_red", Dictionary {} } }), "x_"), (Colour { 0, 0, 0, 1 }));
}

// The decisions start-up and the screens take from global.plist, each row a small file parsed the
// way the app loads it (so <false/> and <string></string> arrive as the parser gives them).
TEST(ConfigReaders, DecisionsTakenFromTheFile)
{
    struct Case {
        const char* what;
        const char* keys; // inside the root <dict>
        bool push;
        bool headerImage;
        bool advertising;
        std::optional<std::string> adType;
    };
    // Both push keys together, reused to show they count only under application.
    const char* bothPushKeys = "<key>urbanairship_app_key</key><string>k</string><key>urbanairship_app_secret</key><string>s</string>";
    std::string withBothKeys = std::string("<key>application</key><dict>") + bothPushKeys + "</dict>";
    std::string bothKeysOutsideApplication = std::string("<key>configuration</key><dict>") + bothPushKeys + "</dict>";
    // The rows show the rules. Push needs both keys as texts under application, even empty ones.
    // header_image counts when present under configuration, whatever its value, false included.
    // usesAdvertising turns false when ad_type or ad_tag is an empty text; a blank, a non-text or
    // absent keys leave it true. adType returns the text unchanged, blanks included.
    Case cases[] = {
        { "empty file", "", false, false, true, std::nullopt },
        { "push: both keys", withBothKeys.c_str(), true, false, true, std::nullopt },
        { "push: only the key", "<key>application</key><dict><key>urbanairship_app_key</key><string>k</string></dict>", false, false, true, std::nullopt },
        { "push: only the secret", "<key>application</key><dict><key>urbanairship_app_secret</key><string>s</string></dict>", false, false, true, std::nullopt },
        { "push: empty texts are still there",
          "<key>application</key><dict><key>urbanairship_app_key</key><string></string><key>urbanairship_app_secret</key><string></string></dict>", true,
          false, true, std::nullopt },
        { "push: a key that is not text",
          "<key>application</key><dict><key>urbanairship_app_key</key><integer>7</integer><key>urbanairship_app_secret</key><string>s</string></dict>",
          false, false, true, std::nullopt },
        { "push: keys outside application", bothKeysOutsideApplication.c_str(), false, false, true, std::nullopt },
        { "header_image false", "<key>configuration</key><dict><key>header_image</key><false/></dict>", false, true, true, std::nullopt },
        { "header_image empty text", "<key>configuration</key><dict><key>header_image</key><string></string></dict>", false, true, true, std::nullopt },
        { "header_image true", "<key>configuration</key><dict><key>header_image</key><true/></dict>", false, true, true, std::nullopt },
        { "header_image outside configuration", "<key>header_image</key><true/>", false, false, true, std::nullopt },
        { "ad_type empty with a tag", "<key>configuration</key><dict><key>ad_type</key><string></string><key>ad_tag</key><string>tag</string></dict>",
          false, false, false, "" },
        { "ad_type empty without a tag", "<key>configuration</key><dict><key>ad_type</key><string></string></dict>", false, false, false, "" },
        { "ad_tag empty", "<key>configuration</key><dict><key>ad_type</key><string>admob</string><key>ad_tag</key><string></string></dict>", false,
          false, false, "admob" },
        { "ad keys both absent", "<key>configuration</key><dict><key>login</key><false/></dict>", false, false, true, std::nullopt },
        { "ad_type blank is not empty", "<key>configuration</key><dict><key>ad_type</key><string> </string></dict>", false, false, true, " " },
        { "ad_type not text", "<key>configuration</key><dict><key>ad_type</key><integer>0</integer></dict>", false, false, true, std::nullopt },
        { "configuration not a dictionary", "<key>configuration</key><array><string>header_image</string></array>", false, false, true, std::nullopt },
    };
    for (auto& c : cases) {
        // Each row's keys are wrapped in a root dict and parsed as the app would parse them, so
        // every value has the type the parser gives it.
        auto plist = PropertyList::read(std::string("<plist><dict>") + c.keys + "</dict></plist>");
        ASSERT_TRUE(plist) << c.what << ": " << plist.error();
        EXPECT_EQ(pushRegistrationConfigured(plist.value()), c.push) << c.what;
        EXPECT_EQ(hasHeaderImage(plist.value()), c.headerImage) << c.what;
        EXPECT_EQ(usesAdvertising(plist.value()), c.advertising) << c.what;
        EXPECT_EQ(adType(plist.value()), c.adType) << c.what;
    }
    // An unreadable file leaves every key absent: no push, no header image, an ad manager that shows nothing.
    EXPECT_FALSE(pushRegistrationConfigured(Value()));
    EXPECT_FALSE(hasHeaderImage(Value()));
    EXPECT_TRUE(usesAdvertising(Value()));
}

TEST(ConfigReaders, ModuleKinds)
{
    // Builds a module whose type sits under fields, which is where moduleKind looks for it.
    auto withType = [](Value type) { return Value(Dictionary { { "fields", Dictionary { { "name", "A" }, { "type", std::move(type) } } } }); };
    struct Case {
        Value module;
        ModuleKind kind;
    };
    // Only the four exact lowercase names map to their kinds. Any other case, leading space,
    // non-text type, type outside fields, or module that is not a dictionary falls back to Feed.
    Case cases[] = {
        { withType("album"), ModuleKind::Album },
        { withType("georss"), ModuleKind::GeoRSS },
        { withType("message"), ModuleKind::Message },
        { withType("html"), ModuleKind::HTML },
        { withType("Album"), ModuleKind::Feed },
        { withType("HTML"), ModuleKind::Feed },
        { withType(" album"), ModuleKind::Feed },
        { withType("rss"), ModuleKind::Feed },
        { withType(""), ModuleKind::Feed },
        { withType(1), ModuleKind::Feed },
        { Value(Dictionary { { "fields", Dictionary { { "name", "A" } } } }), ModuleKind::Feed },
        { Value(Dictionary { { "type", "album" } }), ModuleKind::Feed }, // type belongs inside fields
        { Value(Dictionary { { "fields", Value::Array { "album" } } }), ModuleKind::Feed },
        { Value("album"), ModuleKind::Feed },
    };
    for (auto& c : cases)
        EXPECT_EQ(moduleKind(c.module), c.kind) << c.module.description();
}

// Gives each test a fresh bundle folder and clears the cached configuration on both sides, so a
// plist loaded in one test never shows up in the next.
class GlobalVariablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Paths::setBundleFolder(m_bundle.path());
        GlobalVariables::resetForTesting();
    }
    void TearDown() override { GlobalVariables::resetForTesting(); }

    void writeConfiguration(const Value& value, PropertyList::Format format)
    {
        // A failed ASSERT in a void helper returns only from the helper; the calling test carries
        // on.
        ASSERT_TRUE(PropertyList::writeFile(m_bundle / "global.plist", value, format));
    }

    test::TempFolder m_bundle;
};

// Both encodings load through the same call. Once loaded, rewriting the file changes nothing:
// getPlist hands back the same cached object, and the only log line is the path message from the
// first load.
TEST_F(GlobalVariablesTest, LoadsEitherEncodingOnce)
{
    for (auto format : { PropertyList::Format::XML, PropertyList::Format::Binary }) {
        // Resetting on each pass makes every format really load from disk.
        GlobalVariables::resetForTesting();
        writeConfiguration(Value(Dictionary { { "modules", Value::Array {} } }), format);
        LogCapture capture;
        const Value& plist = GlobalVariables::getPlist();
        ASSERT_TRUE(plist.asDictionary());
        EXPECT_EQ(plist["modules"].asArray()->size(), 0u) << "an empty modules array is not an error";
        // Later calls neither reload nor log.
        writeConfiguration(Value(Dictionary { { "modules", Value::Array { 1 } } }), format);
        // Equal addresses show the cached Value itself is returned, not a new copy.
        EXPECT_EQ(&GlobalVariables::getPlist(), &plist);
        EXPECT_EQ(GlobalVariables::getPlist()["modules"].asArray()->size(), 0u);
        EXPECT_EQ(capture.messages(), std::vector<std::string> { "## the path is going to be " + (m_bundle / "global.plist").string() });
    }
}

// Each kind of unusable file gives an absent Value. Indexing through it stays absent at any depth,
// so readers need no checks and read false. Exactly two log lines appear, the second starting with
// the error prefix.
TEST_F(GlobalVariablesTest, UnusableFilesGiveAnAbsentConfiguration)
{
    struct Case {
        const char* contents;
        const char* what;
    };
    Case cases[] = {
        { nullptr, "missing" },
        { "not a property list", "not a property list" },
        { "<plist><array><string>x</string></array></plist>", "root is an array" },
        { "<plist><dict><key>modules</key><array></dict></plist>", "malformed" },
    };
    for (auto& c : cases) {
        GlobalVariables::resetForTesting();
        // The file is removed first so that the nullptr row tests a missing file, not the previous
        // row's contents.
        std::filesystem::remove(m_bundle / "global.plist");
        if (c.contents)
            std::ofstream(m_bundle / "global.plist") << c.contents;
        LogCapture capture;
        const Value& plist = GlobalVariables::getPlist();
        EXPECT_TRUE(plist.isAbsent()) << c.what;
        EXPECT_TRUE(plist["modules"]["anything"].isAbsent()) << c.what;
        EXPECT_FALSE(readBoolean(plist["configuration"]["login"])) << c.what;
        auto messages = capture.messages();
        ASSERT_EQ(messages.size(), 2u) << c.what;
        // rfind starting at position 0 tests that the message begins with the prefix.
        EXPECT_EQ(messages[1].rfind("error initializing global variables is ", 0), 0u) << messages[1];
    }
}

class GlobalVariablesThreads : public GlobalVariablesTest { };

// Eight threads race on the first getPlist. All must receive one object holding the file's value,
// and the single log line shows the file was read only once.
TEST_F(GlobalVariablesThreads, RacingFirstCallsLoadOnce)
{
    writeConfiguration(Value(Dictionary { { "tessaly_host", "http://example.org" } }), PropertyList::Format::XML);
    LogCapture capture;
    std::vector<const Value*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &GlobalVariables::getPlist(); });
    for (auto& thread : threads)
        thread.join();
    for (auto* plist : seen) {
        EXPECT_EQ(plist, seen[0]);
        EXPECT_EQ((*plist)["tessaly_host"].asString(), "http://example.org");
    }
    EXPECT_EQ(capture.messages().size(), 1u) << "the file is loaded exactly once";
}

// With no Info.plist the read succeeds with empty fields, while a damaged file makes it fail. An
// integer revision comes back as its decimal text, 1234 as "1234".
TEST(BundleInfo, ReadsTheInformationKeys)
{
    test::TempFolder bundle;
    EXPECT_FALSE(BundleInfo::read(bundle.path())->version) << "no Info.plist: empty information";
    ASSERT_TRUE(PropertyList::writeFile(bundle / "Info.plist",
                                        Value(Dictionary { { "CFBundleVersion", "2.1" }, { "TessalySVNRevision", 1234 }, { "CFBundleName", "Demo" }, { "CFBundleIdentifier", "org.example.demo" } }),
                                        PropertyList::Format::Binary));
    auto info = BundleInfo::read(bundle.path());
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->version, "2.1");
    EXPECT_EQ(info->revision, "1234");
    EXPECT_EQ(info->name, "Demo");
    EXPECT_EQ(info->identifier, "org.example.demo");
    // An unterminated dict is a parse error, not an empty dictionary.
    std::ofstream(bundle / "Info.plist") << "<plist><dict>";
    EXPECT_FALSE(BundleInfo::read(bundle.path()));
}

} // namespace
} // namespace kw

namespace kw {
namespace {

// With no explicit folder, useBundle puts data under XDG_DATA_HOME/kitewing/<identifier>; an
// explicit path takes its place.
TEST(BundleInfo, UsingABundleNamesTheDataFolderAfterItsIdentifier)
{
    test::TempFolder home;
    test::TempFolder bundle;
    ASSERT_TRUE(PropertyList::writeFile(bundle / "Info.plist", Value(Dictionary { { "CFBundleIdentifier", "org.example.news" } }), PropertyList::Format::XML));
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The value is copied, since setenv may overwrite the storage getenv returned.
    std::string savedValue = saved ? saved : "";
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    // Unset so the outcome does not depend on the environment the tests run in.
    unsetenv("KITEWING_DATA_DIR");
    auto info = useBundle(bundle.path(), std::nullopt);
    EXPECT_EQ(info.identifier, "org.example.news");
    EXPECT_EQ(Paths::bundleFolder(), bundle.path());
    EXPECT_EQ(Paths::dataFolder(), home.path() / "kitewing" / "org.example.news");
    useBundle(bundle.path(), home.path().string() + "/explicit");
    EXPECT_EQ(Paths::dataFolder(), home.path() / "explicit");
    // Restores the variable, or removes it if it was unset, so later tests see the original
    // environment.
    if (saved)
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace kw
