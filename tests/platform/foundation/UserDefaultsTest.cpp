/*
 * Tests for UserDefaults, which keeps typed values in memory and writes them to a property-list
 * file on synchronize(). The tests write through one instance and read back through a new instance
 * on the same file, check how the typed readers convert between stored types, and check that a
 * damaged file is renamed aside. Other tests cover the standard instance in the data folder, a
 * writer killed by SIGKILL at random moments, and several threads writing and synchronizing one
 * instance.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kw {
namespace {

TEST(UserDefaults, ValuesSurviveAReload)
{
    test::TempFolder folder;
    auto file = folder / "Preferences.plist";
    {
        // The scope ends this instance before a second instance reads the same file.
        UserDefaults defaults(file);
        defaults.setString("version_preference", "1.2");
        defaults.setBool("reset_preference", true);
        defaults.setInteger("stories", 40);
        defaults.setDouble("ratio", 0.25);
        defaults.setObject("tabBarItemOrder", Value(Value::Array { "News", "Photos" }));
        defaults.setObject("mail", Value(Dictionary { { "to", "a@b.c" } }));
        defaults.setString("gone", "soon");
        defaults.removeObjectForKey("gone");
        // synchronize() is what writes the file; without it the reload would find none of these
        // values.
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults reloaded(file);
    EXPECT_EQ(reloaded.stringForKey("version_preference"), "1.2");
    EXPECT_TRUE(reloaded.boolForKey("reset_preference"));
    EXPECT_EQ(reloaded.integerForKey("stories"), 40);
    EXPECT_EQ(reloaded.doubleForKey("ratio"), 0.25);
    EXPECT_EQ(reloaded.objectForKey("tabBarItemOrder"), Value(Value::Array { "News", "Photos" }));
    ASSERT_TRUE(reloaded.dictionaryForKey("mail"));
    EXPECT_EQ((*reloaded.dictionaryForKey("mail")).find("to")->asString(), "a@b.c");
    EXPECT_TRUE(reloaded.objectForKey("gone").isAbsent());
    EXPECT_FALSE(reloaded.stringForKey("gone"));
}

TEST(UserDefaults, ReadersConvertLikeThePlatformDefaults)
{
    test::TempFolder folder;
    UserDefaults defaults(folder / "Preferences.plist");
    defaults.setString("yes", "YES");
    defaults.setString("true", "true");
    defaults.setString("number_text", "12abc");
    defaults.setString("words", "hello");
    defaults.setInteger("seven", 7);
    defaults.setDouble("half", 2.5);
    defaults.setObject("section", Value(Dictionary { { "a", 1 } }));

    struct Case {
        const char* key;
        bool boolean;
        std::int64_t integer;
        std::optional<std::string> text;
    };
    // The stored text "12abc" reads as the integer 12 from its leading digits and as true. "hello"
    // reads as 0 and false, 2.5 reads as 2, the integer 7 reads as the text "7", and a dictionary
    // has no text form.
    Case cases[] = {
        { "yes", true, 0, "YES" },
        { "true", true, 0, "true" },
        { "number_text", true, 12, "12abc" },
        { "words", false, 0, "hello" },
        { "seven", true, 7, "7" },
        { "half", true, 2, "2.5" },
        { "section", false, 0, std::nullopt },
        { "missing", false, 0, std::nullopt },
    };
    for (auto& c : cases) {
        EXPECT_EQ(defaults.boolForKey(c.key), c.boolean) << c.key;
        EXPECT_EQ(defaults.integerForKey(c.key), c.integer) << c.key;
        EXPECT_EQ(defaults.stringForKey(c.key), c.text) << c.key;
    }
    EXPECT_FALSE(defaults.dictionaryForKey("seven"));
}

TEST(UserDefaults, DamagedFileIsKeptAsideAndDefaultsStartEmpty)
{
    test::TempFolder folder;
    auto file = folder / "Preferences.plist";
    // A plist cut off inside its first key, which cannot be parsed.
    std::ofstream(file) << "<plist><dict><key>half";
    LogCapture capture;
    UserDefaults defaults(file);
    EXPECT_TRUE(defaults.objectForKey("half").isAbsent());
    // Loading the damaged file logs exactly one line.
    EXPECT_EQ(capture.lines().size(), 1u);
    auto aside = file;
    // The damaged file is kept under its own name followed by ".damaged".
    aside += ".damaged";
    EXPECT_TRUE(std::filesystem::exists(aside));
    defaults.setInteger("after", 1);
    ASSERT_TRUE(defaults.synchronize());
    // A write after the damage still reaches the original path and can be read back.
    EXPECT_EQ(UserDefaults(file).integerForKey("after"), 1);
}

TEST(UserDefaults, StandardDefaultsLiveInTheDataFolder)
{
    test::TempFolder folder;
    Paths::setDataFolder(folder.path() / "data");
    // Resetting makes the next standardUserDefaults() be built from the new data folder; the reset
    // at the end stops later tests from getting this one.
    UserDefaults::resetStandardUserDefaults();
    UserDefaults::standardUserDefaults().setString("k", "v");
    ASSERT_TRUE(UserDefaults::standardUserDefaults().synchronize());
    EXPECT_EQ(PropertyList::readFile(folder.path() / "data" / "Preferences.plist").value()["k"].asString(), "v");
    UserDefaults::resetStandardUserDefaults();
}

// A writer killed at any moment of synchronize() must leave a file that reads as one complete
// version: the previous one or the new one.
TEST(UserDefaults, WriterKilledMidWriteLeavesAReadableFile)
{
    test::TempFolder folder;
    auto file = folder / "Preferences.plist";
    {
        UserDefaults defaults(file);
        defaults.setInteger("generation", 0);
        // A 200000-byte payload makes each write long, so a kill is likely to land in the middle
        // of one.
        defaults.setString("payload", std::string(200000, 'p'));
        ASSERT_TRUE(defaults.synchronize());
    }
    for (int round = 0; round < 6; ++round) {
        // The child rewrites the file in an endless loop until it is killed. Each version ties its
        // payload length to its generation, so a torn file shows up as a mismatch.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            UserDefaults defaults(file);
            for (std::int64_t generation = 1;; ++generation) {
                defaults.setInteger("generation", generation);
                defaults.setString("payload", std::string(200000 + static_cast<size_t>(generation % 7), 'p'));
                if (!defaults.synchronize())
                    _exit(3);
            }
        }
        // The kill comes after 20, 35, 50, 65, 80 and then 95 ms, so the rounds hit different
        // points of a write.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * round));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // A child that stopped with _exit(3) after a failed synchronize() would not count as
        // killed by a signal.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << status;

        auto value = PropertyList::readFile(file);
        ASSERT_TRUE(value) << value.error();
        auto generation = value.value()["generation"].asInteger();
        ASSERT_TRUE(generation);
        // Generation 9, for example, must carry a payload of 200000 + 9 % 7 = 200002 bytes; the
        // first file has generation 0 and 200000 bytes.
        EXPECT_EQ(value.value()["payload"].asString()->size(), 200000 + static_cast<size_t>(*generation % 7));
    }
}

TEST(UserDefaultsThreads, ConcurrentWritersAndSynchronize)
{
    test::TempFolder folder;
    auto file = folder / "Preferences.plist";
    UserDefaults defaults(file);
    std::vector<std::thread> threads;
    // Four threads each set their own key 50 times, read thread0 while other threads write it, and
    // call synchronize() at i = 0, 10, 20, 30 and 40.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 50; ++i) {
                defaults.setInteger("thread" + std::to_string(t), i);
                (void)defaults.integerForKey("thread0");
                if (i % 10 == 0) {
                    EXPECT_TRUE(defaults.synchronize());
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults reloaded(file);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reloaded.integerForKey("thread" + std::to_string(t)), 49);
}

} // namespace
} // namespace kw
