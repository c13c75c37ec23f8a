#include "platform/foundation/FileSystem.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kw {
namespace {

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Every file the app reads from outside comes through readFileBytes, so what it refuses, it
// refuses for all of them: without waiting on a FIFO and without reading a file over the limit.
TEST(FileSystem, ReadsOnlyRegularFilesWithinTheLimit)
{
    test::TempFolder folder;
    writeText(folder / "ten", "0123456789");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    {
        std::ofstream sparse(folder / "sparse", std::ios::binary);
    }
    std::filesystem::resize_file(folder / "sparse", std::uint64_t(5) << 30);
    std::filesystem::create_directory(folder / "folder");
    std::filesystem::create_symlink("/dev/zero", folder / "zero");

    struct Case {
        std::string name;
        std::uint64_t limit;
        const char* failure; // nullptr: read whole
    };
    Case cases[] = {
        { "ten", defaultMaximumFileBytes, nullptr },
        { "ten", 10, nullptr },
        { "ten", 9, "too large" },
        { "fifo", defaultMaximumFileBytes, "not a regular file" },
        { "zero", defaultMaximumFileBytes, "not a regular file" },
        { "folder", defaultMaximumFileBytes, "not a regular file" },
        { "sparse", defaultMaximumFileBytes, "too large" },
        { "missing", defaultMaximumFileBytes, "No such file" },
    };
    for (auto& c : cases) {
        auto bytes = readFileBytes(folder / c.name, c.limit);
        if (!c.failure) {
            ASSERT_TRUE(bytes) << c.name << ": " << bytes.error();
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "0123456789");
            continue;
        }
        ASSERT_FALSE(bytes) << c.name;
        EXPECT_NE(bytes.error().find(c.failure), std::string::npos) << c.name << ": " << bytes.error();
        EXPECT_NE(bytes.error().find((folder / c.name).string()), std::string::npos) << bytes.error();
    }
}

// A write killed before its rename leaves ".NAME.XXXXXX" behind, as big as the file. The next
// write of the file removes those nobody has touched for a while, and only those.
TEST(FileSystem, AWriteRemovesAbandonedTemporariesOfItsFile)
{
    test::TempFolder folder;
    auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    struct Planted {
        const char* name;
        bool aged;
        bool stays;
    };
    Planted planted[] = {
        { ".News.a1B2c3", true, false },
        { ".News.Zz9900", true, false },
        { ".News.q1w2e3", false, true },     // being written right now, by another process perhaps
        { ".Sport.a1B2c3", true, true },     // another file's
        { ".News.a1B2c3.bak", true, true },  // not a name mkstemp makes
        { ".News.a1B2", true, true },
        { "News.a1B2c3", true, true },
    };
    for (auto& p : planted) {
        writeText(folder / p.name, "orphan");
        if (p.aged)
            std::filesystem::last_write_time(folder / p.name, longAgo);
    }
    std::string text = "fresh";
    ASSERT_TRUE(writeFileAtomically(folder / "News", std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    for (auto& p : planted)
        EXPECT_EQ(std::filesystem::exists(folder / p.name), p.stays) << p.name;
    auto back = readFileBytes(folder / "News");
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), "fresh");
}

} // namespace
} // namespace kw
