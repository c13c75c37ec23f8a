// kitewing: one generic phone-style app that becomes a branded app from a bundle folder.
// This executable runs it, and offers the tools that work on bundles and feeds from a shell.

#include "app/BundleCheck.h"
#include "app/BundleInfo.h"
#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "feed/store/FeedArchiver.h"
#include "feed/parse/FeedDecoding.h"
#include "feed/model/FeedJSON.h"
#include "feed/fetch/FeedParser.h"
#include "platform/headless/HeadlessRunLoop.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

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

// Runs a FeedParser the way a feed tab does, on a main loop of this process's own, and shows its
// progress on standard error the way the tab's progress bar does: "Downloading..." with the bytes
// (and the percentage when the server announced a length), then "Processing..." with the entries.
// On a terminal the line is rewritten in place; otherwise each phase ends with one line.
class FeedDownload final : public kw::FeedParserDelegate {
public:
    explicit FeedDownload(std::shared_ptr<kw::HeadlessRunLoop> loop)
        : m_loop(std::move(loop))
        , m_terminal(isatty(fileno(stderr)))
    {
    }
    void feedParserStartedCallback(kw::FeedParser&) override { }
    void feedParserLoadingCallback(kw::FeedParser& parser) override
    {
        m_downloading = downloadingText(parser);
        if (m_terminal)
            show(m_downloading, false);
    }
    void feedParserProcessingCallback(kw::FeedParser& parser) override
    {
        m_downloading = downloadingText(parser);
        show(m_downloading, true);
        m_processing = true;
        if (m_terminal)
            show(processingText(), false);
    }
    void feedParserIncrementProcessingProgress() override
    {
        ++m_entries;
        if (m_terminal)
            show(processingText(), false);
    }
    void feedParserDoneCallback(std::shared_ptr<kw::Feed> feed) override
    {
        show(processingText(), true);
        m_feed = std::move(feed);
        m_loop->quit();
    }
    void feedParserDidEndWithError() override
    {
        if (!m_downloading.empty() && !m_processing)
            show(m_downloading, true);
        m_loop->quit();
    }

    const std::shared_ptr<kw::Feed>& feed() const { return m_feed; }

private:
    static std::string downloadingText(const kw::FeedParser& parser)
    {
        auto done = static_cast<long long>(parser.feedDone());
        auto total = static_cast<long long>(parser.feedTotal());
        std::string text = "Downloading... " + std::to_string(done) + " bytes";
        if (total > 0)
            text += " of " + std::to_string(total) + " (" + std::to_string(std::min(100LL, done * 100 / total)) + "%)";
        return text;
    }
    std::string processingText() const { return "Processing... " + std::to_string(m_entries) + (m_entries == 1 ? " entry" : " entries"); }

    void show(const std::string& text, bool final)
    {
        // The log lines of the run share standard error; on a terminal keep the line in place.
        if (m_terminal)
            std::fprintf(stderr, "\r\033[K%s%s", text.c_str(), final ? "\n" : "");
        else if (final)
            std::fprintf(stderr, "%s\n", text.c_str());
    }

    std::shared_ptr<kw::HeadlessRunLoop> m_loop;
    std::shared_ptr<kw::Feed> m_feed;
    bool m_terminal = false;
    bool m_processing = false;
    std::string m_downloading;
    int m_entries = 0;
};

bool isWebAddress(const std::string& source)
{
    return source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0;
}

// Exit statuses of `kitewing feed`.
constexpr int unreadableSource = 1;
constexpr int downloadFailed = 2;

// The fresh feed from a web address, a file or standard input; nothing (after a one-line message
// and with the exit status in `status`) when it cannot be had.
std::shared_ptr<kw::Feed> fetchFeed(const std::string& source, int& status)
{
    if (isWebAddress(source)) {
        auto loop = std::make_shared<kw::HeadlessRunLoop>(kw::HeadlessRunLoop::ClockMode::Real);
        kw::RunLoop::setMain(loop);
        auto download = std::make_shared<FeedDownload>(loop);
        auto parser = kw::FeedParser::create(source, download);
        parser->parse();
        loop->run();
        if (!download->feed()) {
            std::fprintf(stderr, "kitewing feed: could not download %s: %s\n", source.c_str(),
                parser->errorMessage().value_or("the download ended without a feed").c_str());
            status = downloadFailed;
        }
        return download->feed();
    }
    std::vector<std::uint8_t> body;
    if (source == "-") {
        body.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        auto bytes = kw::readFileBytes(source);
        if (!bytes) {
            std::fprintf(stderr, "kitewing feed: %s\n", bytes.error().c_str());
            status = unreadableSource;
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

    int status = 0;
    auto fresh = fetchFeed(options.source, status);
    if (!fresh)
        return status;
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
