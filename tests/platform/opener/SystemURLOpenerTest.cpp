#include "platform/device/SystemURLOpener.h"

#include "support/TempFolder.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kw {
namespace {

// The desktop's handlers for two made-up schemes, in folders of the test's own: one that starts
// and fails as a handler naming a missing browser does (a complaint on its error output, status
// 3), one that starts and succeeds. This program holds only this test, so GIO reads its list of
// handlers from these folders.
class SystemURLOpenerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new test::TempFolder;
        auto applications = *s_folder / "data" / "applications";
        std::filesystem::create_directories(applications);
        std::filesystem::create_directories(*s_folder / "config");
        auto handler = [&](const std::string& name, const std::string& scheme, const std::string& body) {
            auto script = *s_folder / (name + ".sh");
            std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
            ::chmod(script.c_str(), 0755);
            std::ofstream(applications / (name + ".desktop")) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec="
                                                                << script.string() << " %u\nMimeType=x-scheme-handler/" << scheme << ";\n";
        };
        handler("kw-failing", "kwfail", "echo 'firefox: not found' >&2\necho 'opening' \"$1\"\nexit 3");
        handler("kw-working", "kwok", "echo \"$1\" > '" + (*s_folder / "opened").string() + "'\nexit 0");
        std::ofstream(*s_folder / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/kwfail=kw-failing.desktop\nx-scheme-handler/kwok=kw-working.desktop\n";
        setenv("XDG_DATA_HOME", (*s_folder / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (*s_folder / "config").c_str(), 1);
        setenv("XDG_DATA_DIRS", (*s_folder / "none").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (*s_folder / "none").c_str(), 1);
    }
    static void TearDownTestSuite() { delete s_folder; }

    // Turns GLib's loop (where the opener hears its programs end) until `done` or 5 s.
    template<typename Done>
    bool runUntil(Done done)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < until)
            g_main_context_iteration(nullptr, FALSE), g_usleep(10000);
        return done();
    }

    static test::TempFolder* s_folder;
};

test::TempFolder* SystemURLOpenerTest::s_folder = nullptr;

TEST_F(SystemURLOpenerTest, AProgramThatFailsAfterStartingIsToldAndKeptQuiet)
{
    struct Case {
        const char* url;
        bool opens;
        bool fails;
    };
    const Case cases[] = {
        { "kwfail:story", true, true },
        { "kwok:story", true, false },
        { "kwnothing:story", false, false },
    };
    SystemURLOpener opener;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The terminal, as the person who started the app sees it.
        std::fflush(stderr);
        std::fflush(stdout);
        test::TempFolder terminal;
        auto seen = terminal / "seen";
        int savedOut = dup(1);
        int savedErr = dup(2);
        FILE* file = std::fopen(seen.c_str(), "w");
        dup2(fileno(file), 1);
        dup2(fileno(file), 2);
        int failures = 0;
        bool opened = opener.openURL(c.url, [&] { ++failures; });
        if (c.fails)
            runUntil([&] { return failures > 0; });
        else if (c.opens)
            runUntil([&] { return std::filesystem::exists(*s_folder / "opened"); });
        // A program that succeeds says nothing later either.
        auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        runUntil([&] { return std::chrono::steady_clock::now() > settle; });
        std::fflush(stderr);
        std::fflush(stdout);
        dup2(savedOut, 1);
        dup2(savedErr, 2);
        close(savedOut);
        close(savedErr);
        std::fclose(file);

        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(failures, c.fails ? 1 : 0);
        std::stringstream printed;
        printed << std::ifstream(seen).rdbuf();
        EXPECT_EQ(printed.str(), "") << "the handler's output reached the terminal";
    }
    std::stringstream handed;
    handed << std::ifstream(*s_folder / "opened").rdbuf();
    EXPECT_EQ(handed.str(), "kwok:story\n");
}

} // namespace
} // namespace kw
