// Replays every stored fuzz input (the seeds, the inputs that once broke something, and the test
// fixtures the fuzzers start from) through the fuzz targets, here under AddressSanitizer and
// UndefinedBehaviorSanitizer: every feed fixture goes the whole way from body bytes to a parsed,
// archived, re-read and merged feed without an error, a leak or a crash.
#include "FuzzTargets.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kw {
namespace {

const std::filesystem::path sourceFolder = KW_SOURCE_DIR;

// Files below `folder` whose name ends in `suffix` (any file for an empty suffix).
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder, const std::string& suffix = {})
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error); !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        auto name = it->path().filename().string();
        if (it->is_regular_file() && name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            files.push_back(it->path());
    }
    return files;
}

struct Corpus {
    const char* target;
    // Test inputs the fuzzer is seeded with besides fuzz/seeds and fuzz/regressions.
    std::vector<std::pair<std::filesystem::path, std::string>> fixtures;
    size_t atLeast;
};

TEST(FuzzRegressions, StoredInputsRunCleanThroughEveryTarget)
{
    const Corpus corpora[] = {
        { "feed_body", { { "tests/fixtures/feeds", ".xml" }, { "examples/demo/feeds", ".xml" } }, 15 },
        { "feed_archive", {}, 5 },
        { "configuration", { { "tests/fixtures/bundles", ".plist" }, { "examples/demo", ".plist" } }, 20 },
        { "entities", {}, 3 },
        { "feed_url", {}, 4 },
        { "image", {}, 5 },
        { "addresses", {}, 6 },
    };
    LogCapture quiet; // the targets log what feeds do wrong; that is expected here
    for (auto& corpus : corpora) {
        auto target = fuzz::targetNamed(corpus.target);
        ASSERT_NE(target, nullptr) << corpus.target;
        auto inputs = filesIn(sourceFolder / "fuzz/seeds" / corpus.target);
        for (auto& file : filesIn(sourceFolder / "fuzz/regressions" / corpus.target))
            inputs.push_back(file);
        for (auto& [folder, suffix] : corpus.fixtures) {
            for (auto& file : filesIn(sourceFolder / folder, suffix))
                inputs.push_back(file);
        }
        EXPECT_GE(inputs.size(), corpus.atLeast) << corpus.target << ": inputs went missing";
        for (auto& input : inputs) {
            SCOPED_TRACE(input.string());
            auto bytes = readFileBytes(input);
            ASSERT_TRUE(bytes) << bytes.error();
            target(bytes.value());
        }
    }
}

} // namespace
} // namespace kw
