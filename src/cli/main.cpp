// kitewing: one generic phone-style app that becomes a branded app from a bundle folder.
// This executable runs it, and offers the tools that work on bundles and feeds from a shell.

#include "app/BundleCheck.h"
#include "app/BundleInfo.h"
#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "feed/FeedArchiver.h"
#include "feed/FeedDecoding.h"
#include "feed/FeedJSON.h"
#include "feed/FeedParser.h"
#include "platform/headless/HeadlessRunLoop.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

int runCheck(const std::string& bundle, bool json)
{
    auto report = kw::checkBundle(bundle);
    std::string out = json ? report.json() : report.text();
    std::fputs(out.c_str(), stdout);
    return report.hasErrors() ? 1 : 0;
}

void printFeed(const kw::Feed& feed)
{
    std::string out = kw::feedToJSON(feed).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::fputs(out.c_str(), stdout);
}

// Runs a FeedParser the way a feed tab does, on a main loop of this process's own.
class FeedDownload final : public kw::FeedParserDelegate {
public:
    explicit FeedDownload(std::shared_ptr<kw::HeadlessRunLoop> loop)
        : m_loop(std::move(loop))
    {
    }
    void feedParserStartedCallback(kw::FeedParser&) override { }
    void feedParserLoadingCallback(kw::FeedParser&) override { }
    void feedParserProcessingCallback(kw::FeedParser&) override { }
    void feedParserIncrementProcessingProgress() override { }
    void feedParserDoneCallback(std::shared_ptr<kw::Feed> feed) override
    {
        m_feed = std::move(feed);
        m_loop->quit();
    }
    void feedParserDidEndWithError() override { m_loop->quit(); }

    const std::shared_ptr<kw::Feed>& feed() const { return m_feed; }

private:
    std::shared_ptr<kw::HeadlessRunLoop> m_loop;
    std::shared_ptr<kw::Feed> m_feed;
};

bool isWebAddress(const std::string& source)
{
    return source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0;
}

// The fresh feed from a web address, a file or standard input; nothing (after a message) when
// it cannot be had.
std::shared_ptr<kw::Feed> fetchFeed(const std::string& source)
{
    if (isWebAddress(source)) {
        auto loop = std::make_shared<kw::HeadlessRunLoop>(kw::HeadlessRunLoop::ClockMode::Real);
        kw::RunLoop::setMain(loop);
        auto download = std::make_shared<FeedDownload>(loop);
        kw::FeedParser::create(source, download)->parse();
        loop->run();
        if (!download->feed())
            std::fprintf(stderr, "kitewing feed: could not download %s\n", source.c_str());
        return download->feed();
    }
    std::vector<std::uint8_t> body;
    if (source == "-") {
        body.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        auto bytes = kw::readFileBytes(source);
        if (!bytes) {
            std::fprintf(stderr, "kitewing feed: %s\n", bytes.error().c_str());
            return nullptr;
        }
        body = std::move(bytes).value();
    }
    return kw::parseFeedBody(body);
}

struct FeedOptions {
    std::string source;
    std::optional<std::string> archive;
    std::optional<std::string> dataDir;
    std::optional<std::string> bundle;
};

int runFeed(const FeedOptions& options)
{
    // The bundle (when given) decides the data folder's name and the story limit.
    if (options.bundle)
        kw::useBundle(*options.bundle, options.dataDir);
    else
        kw::Paths::setDataFolder(kw::Paths::resolveDataFolder(options.dataDir, kw::Paths::defaultBundleIdentifier));

    auto fresh = fetchFeed(options.source);
    if (!fresh)
        return 1;
    if (!options.archive) {
        printFeed(*fresh);
        return 0;
    }

    // What a feed tab does after each fetch: its stored list, the fresh feed merged in, stored again.
    auto feed = kw::FeedArchiver::unarchiveWithTitle(*options.archive);
    if (!feed)
        feed = kw::Feed::create();
    auto limit = kw::maxStories(options.bundle ? kw::GlobalVariables::getPlist() : kw::Value());
    feed->mergeFeed(fresh, limit);
    kw::FeedArchiver::archiveWithFeed(feed, *options.archive);
    kw::FeedArchiver::waitForPendingWrites();
    if (!kw::FeedArchiver::unarchiveWithTitle(*options.archive)) {
        std::fprintf(stderr, "kitewing feed: could not store the archive %s in %s\n", options.archive->c_str(),
            kw::FeedArchiver::archiveFolder().c_str());
        return 1;
    }
    printFeed(*feed);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app { "kitewing: a generic phone-style app that becomes a branded app from a bundle folder holding a "
                   "global.plist (feeds, podcasts, photo albums, maps, messages, HTML mini-apps).",
                   "kitewing" };
    app.set_version_flag("--version", std::string(KW_VERSION));
    app.require_subcommand(0, 1);
    app.footer("Run 'kitewing SUBCOMMAND --help' for a subcommand's options.");

    std::string checkBundlePath;
    bool checkJSON = false;
    auto* check = app.add_subcommand("check", "Check a bundle's global.plist and Info.plist for everything that must be fixed before "
                                              "the app ships. Exits 1 when there are errors.");
    check->add_option("BUNDLE", checkBundlePath, "The bundle folder")->required();
    check->add_flag("--json", checkJSON, "Print the findings as JSON");

    FeedOptions feedOptions;
    auto* feed = app.add_subcommand("feed", "Parse a feed document the way a feed tab does and print the feed as JSON: host, links and "
                                            "every entry with every field.");
    feed->add_option("SOURCE", feedOptions.source, "A feed address (http or https), a feed file, or - for standard input")->required();
    feed->add_option("--archive", feedOptions.archive,
        "Merge the feed into the archive of this name and store the result, as a feed tab does between launches; "
        "prints the merged feed");
    feed->add_option("--data-dir", feedOptions.dataDir, "The app's data folder (default: $KITEWING_DATA_DIR, else the XDG data folder)");
    feed->add_option("--bundle", feedOptions.bundle, "The bundle whose global.plist sets the story limit (default: none, 100 stories)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }

    if (*check)
        return runCheck(checkBundlePath, checkJSON);
    if (*feed)
        return runFeed(feedOptions);

    std::fputs(app.help().c_str(), stdout);
    return 0;
}
