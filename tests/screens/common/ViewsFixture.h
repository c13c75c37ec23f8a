#pragma once

#include "support/MainLoop.h"
#include "support/TempFolder.h"

#include "app/NetworkCheck.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/headless/HeadlessScreen.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace kw::test {

// A headless screen on a manual clock with settable connectivity, and user defaults in a folder of
// the test's own. KW_VIEWS_PNG_DIR, when set, is where snapshot() leaves pictures to look at.
class ViewsTest : public ::testing::Test {
protected:
    ViewsTest()
    {
        NetworkCheck::resetForTesting();
        m_savedDataFolder = Paths::dataFolder();
        Paths::setDataFolder(m_data.path());
        UserDefaults::resetStandardUserDefaults();
    }
    ~ViewsTest() override
    {
        UserDefaults::resetStandardUserDefaults();
        Paths::setDataFolder(m_savedDataFolder);
        NetworkCheck::resetForTesting();
    }

    void snapshot(const std::string& name)
    {
        if (const char* folder = std::getenv("KW_VIEWS_PNG_DIR")) {
            EXPECT_TRUE(screen.writePNG(std::filesystem::path(folder) / (name + ".png"), 2));
        }
    }

    std::shared_ptr<FixedReachability> reachability = std::make_shared<FixedReachability>();
    MainLoop platform { reachability };
    HeadlessScreen screen;

private:
    TempFolder m_data;
    std::filesystem::path m_savedDataFolder;
};

} // namespace kw::test
