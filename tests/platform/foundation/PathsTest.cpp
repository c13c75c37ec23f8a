/*
 * Checks how Paths picks the data folder from an explicit option and environment variables, that
 * documents sit under that folder, and that bundle resources cannot resolve outside the bundle.
 * Each resolution case runs under a ScopedEnvironment, which restores the variables it changed
 * before the next case. Tests that change a global folder save it first and put it back at the
 * end.
 */
#include "platform/foundation/Paths.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace kw {
namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const char* value)
    {
        // The previous value is read before any change; nullopt records that the variable was
        // unset, so the destructor can unset it again.
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // Restoring in reverse order means a name set twice ends up with its value from before the
        // first set.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(Paths, DataFolderResolutionOrder)
{
    struct Case {
        std::optional<std::string> option;
        const char* dataDir;
        const char* xdg;
        const char* home;
        std::string identifier;
        std::string expected;
    };
    // Precedence is option, then KITEWING_DATA_DIR, then XDG_DATA_HOME, then HOME/.local/share.
    // Empty strings count as absent, an empty identifier becomes "kitewing", and each slash in the
    // identifier becomes an underscore ("../../etc" gives ".._.._etc").
    Case cases[] = {
        { "/opt/d", "/env/d", "/xdg", "/home/u", "com.example.app", "/opt/d" },
        { std::nullopt, "/env/d", "/xdg", "/home/u", "com.example.app", "/env/d" },
        { std::nullopt, nullptr, "/xdg", "/home/u", "com.example.app", "/xdg/kitewing/com.example.app" },
        { std::nullopt, nullptr, nullptr, "/home/u", "com.example.app", "/home/u/.local/share/kitewing/com.example.app" },
        { std::string(), "", "", "/home/u", "", "/home/u/.local/share/kitewing/kitewing" },
        { std::nullopt, nullptr, "/xdg", nullptr, "../../etc", "/xdg/kitewing/.._.._etc" },
    };
    for (auto& c : cases) {
        // Declared inside the loop so each case starts from the variables the test began with.
        ScopedEnvironment environment;
        environment.set("KITEWING_DATA_DIR", c.dataDir);
        environment.set("XDG_DATA_HOME", c.xdg);
        environment.set("HOME", c.home);
        EXPECT_EQ(Paths::resolveDataFolder(c.option, c.identifier).string(), c.expected) << c.expected;
    }
}

TEST(Paths, DocumentsLiveInTheDataFolder)
{
    // dataFolder is global state, so it is saved here and restored even when the expectation
    // fails.
    auto saved = Paths::dataFolder();
    Paths::setDataFolder("/tmp/kw-data");
    EXPECT_EQ(Paths::documentsFolder().string(), "/tmp/kw-data/Documents");
    Paths::setDataFolder(saved);
}

// A bundle comes from its author; nothing in it may lead the app to a file elsewhere on the
// machine, by the name it gives or by a link inside the bundle.
TEST(Paths, BundleResourcesStayInsideTheBundle)
{
    test::TempFolder root;
    auto bundle = root / "bundle";
    std::filesystem::create_directories(bundle / "tabbar_images");
    std::filesystem::create_directories(root / "elsewhere");
    std::ofstream(bundle / "global.plist") << "x";
    std::ofstream(root / "elsewhere" / "secret.plist") << "x";
    // The links cover a relative escape, an absolute link to a sibling folder, a link that stays
    // inside, and a folder link to /etc.
    std::filesystem::create_symlink("../elsewhere/secret.plist", bundle / "out.plist");
    std::filesystem::create_symlink(root / "elsewhere", bundle / "outfolder");
    std::filesystem::create_symlink("global.plist", bundle / "in.plist");
    std::filesystem::create_symlink("/etc", bundle / "tabbar_images" / "etc");

    struct Case {
        const char* name;
        const char* inside; // nullptr: refused
    };
    Case cases[] = {
        { "global.plist", "global.plist" },
        { "tabbar_images/news.png", "tabbar_images/news.png" }, // need not exist
        { "tabbar_images/../global.plist", "global.plist" },
        { "in.plist", "global.plist" },
        { "/etc/passwd", nullptr },
        { "../../../../etc/passwd", nullptr },
        { "../bundle/global.plist", "global.plist" },
        { "../elsewhere/secret.plist", nullptr },
        { "out.plist", nullptr },
        { "outfolder/secret.plist", nullptr },
        { "tabbar_images/etc/passwd", nullptr },
        { "", nullptr },
        { ".", nullptr },
    };
    // Found paths come back canonical, so the expected paths are built on the canonical bundle and
    // still match when the temporary root is itself reached through a link.
    auto canonicalBundle = std::filesystem::canonical(bundle);
    for (auto& c : cases) {
        auto found = Paths::resourceInside(bundle, c.name);
        if (!c.inside) {
            // The streamed message is only built when the expectation fails, so found is engaged
            // when it is dereferenced.
            EXPECT_FALSE(found) << c.name << " -> " << found->string();
            continue;
        }
        // ASSERT ends the test here, so *found below is never read from an empty result.
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(*found, canonicalBundle / c.inside) << c.name;
    }

    auto saved = Paths::bundleFolder();
    // bundleResource applies the same containment check against the global bundle folder.
    Paths::setBundleFolder(bundle);
    EXPECT_EQ(Paths::bundleResource("global.plist"), canonicalBundle / "global.plist");
    EXPECT_FALSE(Paths::bundleResource("out.plist"));
    Paths::setBundleFolder(saved);
}

} // namespace
} // namespace kw
