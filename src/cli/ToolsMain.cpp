// kitewing-tools: the commands that work on bundles and feeds from a shell (check, feed, snapshot),
// on the app's headless backend. `kitewing` hands these commands over to it (cli/CommandLine.h).

#include "app/BundleCheck.h"
#include "app/BundleInfo.h"
#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "cli/CommandLine.h"
#include "cli/Snapshot.h"
#include "cli/StepScript.h"
#include "feed/store/FeedArchiver.h"
#include "feed/model/FeedJSON.h"
#include "feed/parse/FeedDecoding.h"
#include "feed/fetch/FeedParser.h"
#include "feed/fetch/FetchProblem.h"
#include "platform/foundation/QuotedText.h"
#include "platform/device/Reachability.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace exitStatus = kw::cli::exitStatus;
// How long `check --fetch` gives each feed.
constexpr unsigned checkFetchSeconds = 60;
using kw::cli::FeedOptions;
using kw::cli::SnapshotCommand;

// Standard error carries three things: the progress line, messages for the person at the
// terminal, and (with --verbose) the app's log lines, which arrive from any thread. On a terminal
// the progress line is redrawn in place; anything else printed meanwhile ends it first, so a log
// line or a message never lands on the end of a half-drawn progress line.
class ErrorStream {
public:
    static ErrorStream& shared()
    {
        static ErrorStream stream;
        return stream;
    }

    bool isTerminal() const { return m_terminal; }

    // Off a terminal only each phase's final line is written, so logs and pipes get one line each.
    void progress(const std::string& text, bool final)
    {
        std::lock_guard lock(m_mutex);
        if (m_terminal) {
            std::fprintf(stderr, "\r\033[K%s%s", text.c_str(), final ? "\n" : "");
            m_lineOpen = !final;
        } else if (final) {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    }

    void line(const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        if (m_lineOpen) {
            std::fputc('\n', stderr);
            m_lineOpen = false;
        }
        std::fprintf(stderr, "%s\n", text.c_str());
    }

private:
    ErrorStream()
        : m_terminal(isatty(fileno(stderr)))
    {
    }

    std::mutex m_mutex;
    bool m_terminal = false;
    bool m_lineOpen = false;
};

// The app logs what a developer needs ("<0x... FeedParser.cpp:(101)> starting to download and
// parse"); a person running a command wants progress and errors. The lines are not even made
// unless asked for, and then go through ErrorStream in their own form.
void showLogLines(bool verbose)
{
    kw::setLoggingEnabled(verbose);
    if (verbose)
        kw::setLogHook([](const std::string& line) { ErrorStream::shared().line(line); });
}

// One line for the person at the terminal, in the app's own format templates.
template<typename... Args>
void say(std::string_view format, const Args&... args)
{
    ErrorStream::shared().line(kw::stringWithFormat(format, args...));
}

void printFeed(const kw::Feed& feed)
{
    std::string out = kw::feedToJSON(feed).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::fputs(out.c_str(), stdout);
}

// Runs a FeedParser the way a feed tab does, on the platform's main loop, and shows its progress
// the way the tab's progress bar does: "Downloading..." with the bytes (and the percentage when
// the server announced a length), then "Processing..." with the entries.
class FeedDownload final : public kw::FeedParserDelegate {
public:
    explicit FeedDownload(std::shared_ptr<kw::RunLoop> loop)
        : m_loop(std::move(loop))
    {
    }
    void feedParserStartedCallback(kw::FeedParser&) override { }
    void feedParserLoadingCallback(kw::FeedParser& parser) override
    {
        m_downloading = downloadingText(parser);
        ErrorStream::shared().progress(m_downloading, false);
    }
    void feedParserProcessingCallback(kw::FeedParser& parser) override
    {
        m_downloading = downloadingText(parser);
        ErrorStream::shared().progress(m_downloading, true);
        m_processing = true;
        ErrorStream::shared().progress(processingText(), false);
    }
    void feedParserIncrementProcessingProgress() override
    {
        ++m_entries;
        ErrorStream::shared().progress(processingText(), false);
    }
    void feedParserDoneCallback(std::shared_ptr<kw::Feed> feed) override
    {
        ErrorStream::shared().progress(processingText(), true);
        m_feed = std::move(feed);
        m_loop->quit();
    }
    void feedParserDidEndWithError() override
    {
        if (!m_downloading.empty() && !m_processing)
            ErrorStream::shared().progress(m_downloading, true);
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

    std::shared_ptr<kw::RunLoop> m_loop;
    std::shared_ptr<kw::Feed> m_feed;
    bool m_processing = false;
    std::string m_downloading;
    int m_entries = 0;
};

// True for text that starts like a URL, "scheme:" (RFC 3986: a letter, then letters, digits,
// "+", "-" or "."), such as ftp://host/x or file:///tmp/x.
bool hasURLScheme(std::string_view text)
{
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isLetter(text[0]))
        return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [&](char c) {
        return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

// What SOURCE names: a web address (trimmed, any letter case in the scheme, as a pasted address
// often comes), standard input, or a file.
struct Source {
    enum class Kind { WebAddress, StandardInput, File };
    Kind kind;
    std::string text; // the address trimmed, or the file name as given
    std::string name() const { return kind == Kind::StandardInput ? "standard input" : text; }
};

std::optional<Source> classifySource(const std::string& given)
{
    if (kw::isHTTPURL(given))
        return Source { Source::Kind::WebAddress, std::string(kw::trimASCIIWhitespace(given)) };
    if (given == "-")
        return Source { Source::Kind::StandardInput, given };
    std::error_code ignored;
    // A file may be called "news:today.xml"; only text that is no file and looks like an address
    // of another kind is refused.
    if (hasURLScheme(kw::trimASCIIWhitespace(given)) && !std::filesystem::exists(given, ignored))
        return std::nullopt;
    return Source { Source::Kind::File, given };
}

// A feed fetched from the web the way a feed tab fetches it, with the tab's progress on standard
// error: the feed, or why there is none.
struct WebFetch {
    std::shared_ptr<kw::Feed> feed;
    std::optional<kw::FetchProblem> problem;
};

WebFetch fetchFromWeb(const std::string& address, std::optional<unsigned> maxSeconds)
{
    auto loop = kw::RunLoop::main();
    auto download = std::make_shared<FeedDownload>(loop);
    auto parser = kw::FeedParser::create(address, download);
    if (maxSeconds)
        parser->setDeadline(std::chrono::seconds(*maxSeconds));
    parser->parse();
    loop->run();
    if (auto problem = kw::fetchProblem(*parser, download->feed().get()))
        return { nullptr, std::move(problem) };
    return { download->feed(), std::nullopt };
}

int exitStatusFor(const kw::FetchProblem& problem)
{
    switch (problem.kind) {
    case kw::FetchProblem::Kind::NotAWebAddress:
    case kw::FetchProblem::Kind::Unreachable:
        return exitStatus::downloadFailed;
    case kw::FetchProblem::Kind::HTTPError:
        return exitStatus::httpError;
    case kw::FetchProblem::Kind::EmptyAnswer:
        return exitStatus::emptyBody;
    case kw::FetchProblem::Kind::NotAFeed:
        return exitStatus::notAFeed;
    }
    return exitStatus::failed;
}

// The fresh feed from a web address, a file or standard input; nothing (after a one-line message
// and with the exit status in `status`) when there is no feed to be had.
std::shared_ptr<kw::Feed> fetchFeed(const Source& source, int& status, std::optional<unsigned> maxSeconds)
{
    std::string name = source.name();
    if (source.kind == Source::Kind::WebAddress) {
        auto fetched = fetchFromWeb(source.text, maxSeconds);
        if (auto& problem = fetched.problem) {
            using Kind = kw::FetchProblem::Kind;
            if (problem->kind == Kind::Unreachable || problem->kind == Kind::NotAWebAddress)
                say("kitewing feed: could not download %s: %s", name, problem->detail);
            else
                say("kitewing feed: %s: %s", name, problem->longText());
            status = exitStatusFor(*problem);
        }
        return fetched.feed;
    }

    // A feed tab reads at most this much of a feed; a file or a pipe gets the same limit.
    constexpr size_t limit = kw::FeedParser::defaultMaximumBodySize;
    std::vector<std::uint8_t> body;
    if (source.kind == Source::Kind::StandardInput) {
        std::vector<char> chunk(1 << 16);
        // Room for the limit and one chunk past it, so the body never grows by copying itself.
        body.reserve(limit + chunk.size());
        while (std::cin.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || std::cin.gcount() > 0) {
            body.insert(body.end(), chunk.begin(), chunk.begin() + std::cin.gcount());
            if (body.size() > limit) {
                say("kitewing feed: standard input holds more than %zu MB, more than a feed tab reads", limit >> 20);
                status = exitStatus::failed;
                return nullptr;
            }
        }
    } else {
        auto bytes = kw::readFileBytes(source.text, limit);
        if (!bytes) {
            say("kitewing feed: %s", bytes.error());
            status = exitStatus::failed;
            return nullptr;
        }
        body = std::move(bytes).value();
    }
    if (body.empty()) {
        say("kitewing feed: %s is empty, not a feed", name);
        status = exitStatus::emptyBody;
        return nullptr;
    }
    std::optional<std::string> rootElement;
    auto feed = kw::parseFeedBody(body, nullptr, &rootElement);
    if (auto problem = kw::bodyProblem(*feed, rootElement)) {
        say("kitewing feed: %s holds no RSS, RDF or Atom document (%s)", name, problem->detail);
        status = exitStatus::notAFeed;
        return nullptr;
    }
    return feed;
}

// `check --fetch`: every feed tab's address fetched as the tab would, and each that gives no feed
// is an error of the bundle's, at the module's address. What a tab would show is on standard error.
void fetchEveryFeed(kw::BundleCheckReport& report)
{
    auto configuration = kw::GlobalVariables::readConfiguration(report.bundle / "global.plist");
    if (!configuration)
        return; // already an error of the report's
    auto* modules = configuration.value()["modules"].asArray();
    if (!modules)
        return;
    for (size_t i = 0; i < modules->size(); ++i) {
        const kw::Value& module = (*modules)[i];
        if (kw::moduleKind(module) != kw::ModuleKind::Feed)
            continue;
        // Both come from the bundle's author: quoted, so neither acts on the terminal.
        auto name = kw::quotedForMessage(kw::readText(module["fields"]["name"]).value_or(""));
        auto address = kw::readText(module["fields"]["url"]);
        if (!address)
            continue; // the configuration check has said so
        say("%s: %s", name, kw::quotedForMessage(*address));
        auto fetched = fetchFromWeb(*address, checkFetchSeconds);
        if (fetched.problem) {
            report.findings.push_back({ kw::BundleFinding::Severity::Error, kw::stringWithFormat("modules[%u].fields.url", i),
                                        kw::stringWithFormat("%@: %@", kw::quotedForMessage(*address), fetched.problem->longText()) });
        } else {
            auto count = fetched.feed->entryCount();
            say("%s: a feed of %d %s", name, count, count == 1 ? "entry" : "entries");
        }
    }
}

int runCheck(const kw::cli::CheckOptions& options)
{
    auto report = kw::checkBundle(options.bundle);
    if (options.fetch)
        fetchEveryFeed(report);
    std::string out = options.json ? report.json() : report.text();
    std::fputs(out.c_str(), stdout);
    return report.hasErrors() ? exitStatus::failed : 0;
}

// Why the app could not start from this bundle at all; nothing when it can. A bundle given on
// purpose that cannot be read must not quietly become no bundle (and 100 stories).
std::optional<std::string> unusableBundle(const std::filesystem::path& bundle)
{
    std::error_code ignored;
    if (!std::filesystem::is_directory(bundle, ignored))
        return std::string("not a folder");
    if (auto configuration = kw::GlobalVariables::readConfiguration(bundle / "global.plist"); !configuration)
        return configuration.error();
    if (auto info = kw::BundleInfo::read(bundle); !info)
        return info.error();
    return std::nullopt;
}

int runFeed(const FeedOptions& options)
{
    auto source = classifySource(options.source);
    if (!source) {
        say("kitewing feed: %s is not an http or https address, and no file has that name", options.source);
        say("Run 'kitewing help feed' for usage.");
        return exitStatus::usage;
    }
    std::optional<kw::BundleInfo> info;
    if (options.bundle) {
        if (auto reason = unusableBundle(*options.bundle)) {
            say("kitewing feed: --bundle %s: %s", *options.bundle, *reason);
            return exitStatus::failed;
        }
        // The bundle decides the data folder's name, the story limit and the version the stored
        // feeds belong to.
        info = kw::useBundle(*options.bundle, options.dataDir);
    } else {
        kw::Paths::setDataFolder(kw::Paths::resolveDataFolder(options.dataDir, kw::Paths::defaultBundleIdentifier));
    }

    int status = 0;
    auto fresh = fetchFeed(*source, status, options.maxSeconds);
    if (!fresh)
        return status;
    if (!options.archive) {
        printFeed(*fresh);
        return 0;
    }

    // What a feed tab does after each fetch: its stored list, the fresh feed merged in, stored again.
    const std::string& title = *options.archive;
    auto path = kw::FeedArchiver::pathForTitle(title);
    auto& defaults = kw::UserDefaults::standardUserDefaults();
    if (info) {
        // As the app's launch does: feeds stored under another version (or none) are removed, and
        // the bundle's version is recorded, so that the next launch keeps what is stored now.
        std::error_code ignored;
        bool stored = !std::filesystem::is_empty(path.parent_path(), ignored) && !ignored;
        auto change = kw::recordVersion(info->version);
        if (change.feedsRemoved && stored)
            say("kitewing feed: the stored feeds in %s belonged to %s, not to the bundle's version %s: removed, as the app's launch would",
                path.parent_path().string(), change.last ? "version " + *change.last : std::string("no recorded version"),
                info->version.value_or("(none)"));
        if (!defaults.synchronize())
            say("kitewing feed: could not record the bundle's version in %s: the app's next launch will remove the stored feeds",
                kw::Paths::dataFolder().string());
    }
    auto feed = kw::FeedArchiver::unarchiveWithTitle(title);
    std::error_code ignored;
    if (!feed && std::filesystem::exists(path, ignored))
        say("kitewing feed: the stored archive %s cannot be read; the fresh feed replaces it", path.string());
    if (!feed)
        feed = kw::Feed::create();
    auto limit = kw::maxStories(options.bundle ? kw::GlobalVariables::getPlist() : kw::Value());
    feed->mergeFeed(fresh, limit);
    kw::FeedArchiver::archiveWithFeed(feed, title);
    kw::FeedArchiver::waitForPendingWrites();
    if (!kw::FeedArchiver::unarchiveWithTitle(title)) {
        say("kitewing feed: could not store the archive %s", path.string());
        return exitStatus::failed;
    }
    printFeed(*feed);
    auto stored = feed->entryCount();
    say("Stored %zu %s in %s", stored, stored == 1 ? "entry" : "entries", path.string());
    if (!info && !defaults.stringForKey(kw::BundleInfo::versionKey))
        say("kitewing feed: no app version is recorded in %s, so the app's next launch there removes the stored feeds; "
            "store with --bundle to record the bundle's version", kw::Paths::dataFolder().string());
    return 0;
}

int runSnapshotCommand(const SnapshotCommand& command)
{
    kw::SnapshotOptions options;
    options.bundle = command.bundle;
    options.out = command.out;
    if (command.dataDir)
        options.dataDir = *command.dataDir;
    options.scale = command.scale;
    options.offline = command.offline;
    options.maxSeconds = command.maxSeconds;
    if (command.steps) {
        auto steps = kw::readSteps(*command.steps);
        if (!steps) {
            say("kitewing snapshot: %s: %s", *command.steps, steps.error());
            say("Run 'kitewing help snapshot' for usage.");
            return exitStatus::usage;
        }
        options.steps = std::move(steps).value();
        options.stepsName = *command.steps;
    }
    std::size_t pictures = 0;
    int status = kw::runSnapshot(
        options, [](const std::string& message) { say("%s", message); },
        [&](const std::filesystem::path& path) {
            ++pictures;
            std::printf("%s\n", path.c_str());
            std::fflush(stdout);
        });
    if (pictures > 0)
        say("Wrote %zu %s to %s", pictures, pictures == 1 ? "picture" : "pictures", command.out);
    // A fetch from a server that never answers can still be running (the archives are written):
    // its thread would meet the process's static objects being destroyed under it.
    if (kw::backgroundWorkRunning()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Quiet before anything can log; --verbose is known only after parsing.
    showLogLines(false);

    kw::cli::CommandLine line;
    if (auto status = line.parse(argc, argv))
        return *status;
    showLogLines(line.verbose());

    // The command line runs the app's code on the headless backend, in real time.
    kw::Platform::install(std::make_shared<kw::HeadlessPlatform>(kw::HeadlessRunLoop::ClockMode::Real, kw::createReachability()));

    switch (line.command()) {
    case kw::cli::Command::check:
        return runCheck(line.check());
    case kw::cli::Command::feed:
        return runFeed(line.feed());
    case kw::cli::Command::snapshot:
        return runSnapshotCommand(line.snapshot());
    case kw::cli::Command::run:
        return kw::cli::handOver("kitewing-desktop", argv);
    case kw::cli::Command::help:
    case kw::cli::Command::none:
        break;
    }
    return line.answerHelp();
}
