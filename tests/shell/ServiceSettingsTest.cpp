/*
 * Tests ServiceSettings, which reads a property-list settings file from the bundle folder, uses
 * the generic resources folder for keys the bundle leaves out, and lets a KITEWING_SERVICE_
 * environment variable override both. The fixture points Paths at two fresh temp folders in SetUp
 * and puts the earlier folders back in TearDown, so each test starts with no settings files. Tests
 * write files part-way through and read again, and each read sees the files as they are at that
 * moment.
 */
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ServiceSettings.h"

#include "support/TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace kw {
namespace {

// Sets an environment variable for one test.
class ScopedEnvironment {
public:
    // Overwrites any value the variable already has; the destructor removes the variable entirely.
    ScopedEnvironment(std::string name, const std::string& value)
        : m_name(std::move(name))
    {
        ::setenv(m_name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() { ::unsetenv(m_name.c_str()); }

private:
    std::string m_name;
};

class ServiceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Paths is process-wide, so the folders in force before the test are saved here for
        // TearDown to restore.
        m_previousBundle = Paths::bundleFolder();
        m_previousGeneric = Paths::genericResourcesFolder();
        Paths::setBundleFolder(m_bundle.path());
        Paths::setGenericResourcesFolder(m_generic.path());
    }
    void TearDown() override
    {
        Paths::setBundleFolder(m_previousBundle);
        Paths::setGenericResourcesFolder(m_previousGeneric);
    }

    void writeSettings(const Value& settings)
    {
        ASSERT_TRUE(PropertyList::writeFile(m_bundle / ServiceSettings::fileName, settings, PropertyList::Format::XML));
    }

    test::TempFolder m_bundle;
    test::TempFolder m_generic;
    std::filesystem::path m_previousBundle;
    std::filesystem::path m_previousGeneric;
};

TEST_F(ServiceSettingsTest, EnvironmentNameIsTheKeyInUpperCase)
{
    EXPECT_EQ(ServiceSettings::environmentName("analytics_url"), "KITEWING_SERVICE_ANALYTICS_URL");
    // Dots and dashes become underscores as well: "push.base-2" gives PUSH_BASE_2 after the
    // prefix.
    EXPECT_EQ(ServiceSettings::environmentName("push.base-2"), "KITEWING_SERVICE_PUSH_BASE_2");
}

TEST_F(ServiceSettingsTest, BundleFileGivesTextsAndNumbersAndTheEnvironmentOverrides)
{
    writeSettings(Dictionary {{"analytics_url", "http://127.0.0.1:9/events"}, {"port", 8080}, {"empty", ""}});
    EXPECT_EQ(ServiceSettings::value("analytics_url"), "http://127.0.0.1:9/events");
    // A number in the file comes back as its decimal text, 8080 as "8080".
    EXPECT_EQ(ServiceSettings::value("port"), "8080");
    EXPECT_EQ(ServiceSettings::value("missing"), std::nullopt);
    // value keeps "set but empty" apart from "missing"; nonEmptyValue treats both as unset.
    EXPECT_EQ(ServiceSettings::value("empty"), "");
    EXPECT_EQ(ServiceSettings::nonEmptyValue("empty"), std::nullopt);
    {
        ScopedEnvironment override("KITEWING_SERVICE_ANALYTICS_URL", "http://elsewhere/");
        EXPECT_EQ(ServiceSettings::value("analytics_url"), "http://elsewhere/");
    }
    {
        // An empty override switches the service off even though the bundle names one.
        ScopedEnvironment off("KITEWING_SERVICE_ANALYTICS_URL", "");
        EXPECT_EQ(ServiceSettings::nonEmptyValue("analytics_url"), std::nullopt);
    }
}

TEST_F(ServiceSettingsTest, BaseURLDropsClosingSlashes)
{
    writeSettings(Dictionary {{"plain", "http://127.0.0.1:9"}, {"slashes", "http://127.0.0.1:9/api//"}, {"root", "/"}, {"empty", ""}});
    EXPECT_EQ(ServiceSettings::baseURL("plain"), "http://127.0.0.1:9");
    // Every trailing slash goes, so "…/api//" loses both and becomes "…/api".
    EXPECT_EQ(ServiceSettings::baseURL("slashes"), "http://127.0.0.1:9/api");
    // "/" is all slashes, so trimming leaves "", which is still a value, unlike an empty setting.
    EXPECT_EQ(ServiceSettings::baseURL("root"), "") << "set, but to nothing past the slashes";
    EXPECT_EQ(ServiceSettings::baseURL("empty"), std::nullopt) << "an empty setting switches the service off";
    EXPECT_EQ(ServiceSettings::baseURL("missing"), std::nullopt);
}

TEST_F(ServiceSettingsTest, KeysTheBundleLeavesOutComeFromTheGenericApp)
{
    // The generic file names analytics_url as empty, so the bundle's later entry must win over it
    // while analytics_key still comes from the generic file.
    ASSERT_TRUE(PropertyList::writeFile(m_generic / ServiceSettings::fileName,
                                        Dictionary {{"analytics_url", ""}, {"analytics_key", "GENERIC"}}, PropertyList::Format::XML));
    EXPECT_EQ(ServiceSettings::value("analytics_key"), "GENERIC");
    writeSettings(Dictionary {{"analytics_url", "http://branded/"}});
    EXPECT_EQ(ServiceSettings::value("analytics_url"), "http://branded/");
    EXPECT_EQ(ServiceSettings::value("analytics_key"), "GENERIC");
}

TEST_F(ServiceSettingsTest, DamagedOrMissingFileGivesNoValues)
{
    EXPECT_EQ(ServiceSettings::value("analytics_url"), std::nullopt);
    // A truncated XML file is read as having no settings rather than as an error.
    std::ofstream(m_bundle / ServiceSettings::fileName) << "<plist><dict><key>analytics_url";
    EXPECT_EQ(ServiceSettings::value("analytics_url"), std::nullopt);
    // A well-formed file whose top level is an array, not a dictionary, also yields nothing.
    writeSettings(Value::Array {Value("not a dictionary")});
    EXPECT_EQ(ServiceSettings::value("analytics_url"), std::nullopt);
}

} // namespace
} // namespace kw
