// kitewing: one generic phone-style app that becomes a branded app from a bundle folder.
// This executable runs it, and offers the tools that work on bundles and feeds from a shell.

#include "app/BundleCheck.h"
#include "app/BundleInfo.h"
#include "app/ConfigReaders.h"
#include "app/GlobalVariables.h"
#include "cli/Snapshot.h"
#include "cli/StepScript.h"
#include "feed/store/FeedArchiver.h"
#include "feed/parse/FeedDecoding.h"
#include "feed/model/FeedJSON.h"
#include "feed/fetch/FeedParser.h"
#include "platform/device/Reachability.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"

#include <CLI/CLI.hpp>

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
#include <sysexits.h>
#include <unistd.h>
#include <vector>

namespace {

// Exit statuses, as `--help` and the README list them. 2 has meant a failed download from the
// start; scripts may rely on it.
namespace exitStatus {
constexpr int failed = 1;         // check: the bundle has errors; feed: SOURCE or --bundle unreadable, archive not stored
constexpr int downloadFailed = 2; // no answer from the server
constexpr int httpError = 3;      // the server answered with an HTTP error status
constexpr int emptyBody = 4;      // the answer or file is empty
constexpr int notAFeed = 5;       // it holds no RSS, RDF or Atom document
constexpr int usage = EX_USAGE;   // 64: the command line itself is wrong
} // namespace exitStatus

constexpr const char* runExitStatuses =
    "Exit status:\n"
    "  0   the window was closed (or, with --png or --steps, everything was written)\n"
    "  1   no window can be opened (no display), the bundle cannot be used, or a picture was not written\n"
    "  64  usage mistake, also a mistake in the --steps file (its line is named)";
constexpr const char* snapshotExitStatuses =
    "Exit status:\n"
    "  0   every picture was written\n"
    "  1   the bundle cannot be used, or a picture cannot be written\n"
    "  2   every picture was written, but a tab was still loading when its time ran out\n"
    "  64  usage mistake, also a mistake in the --steps file (its line is named)";
constexpr const char* stepsHelp =
    "Steps, one a line (# starts a comment): tab N (1 is the first slot, More the last), tap X Y, "
    "drag X1 Y1 X2 Y2 MS, wait MS, rotate left|right|portrait, type TEXT, shot NAME (writes NAME.png into --out). "
    "Positions are window points (320 x 480), times milliseconds.";
constexpr const char* verboseNote = "-v, --verbose (before or after the command) shows the app's log lines.";
constexpr const char* checkExitStatuses = "Exit status: 0 no errors (warnings allowed), 1 errors found, 64 usage mistake.";
constexpr const char* feedExitStatuses =
    "Exit status:\n"
    "  0   the feed was read (also when it has no entries) and printed or stored\n"
    "  1   SOURCE or the --bundle folder cannot be read, or the archive cannot be stored\n"
    "  2   the download failed: no answer from the server\n"
    "  3   the server answered with an HTTP error status (404, 500...)\n"
    "  4   the answer or file is empty\n"
    "  5   it holds no RSS, RDF or Atom document (an HTML page, say)\n"
    "  64  usage mistake";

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

int runCheck(const std::string& bundle, bool json)
{
    auto report = kw::checkBundle(bundle);
    std::string out = json ? report.json() : report.text();
    std::fputs(out.c_str(), stdout);
    return report.hasErrors() ? exitStatus::failed : 0;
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

// Why a feed came out empty, when it is not simply a feed without entries: a body that held no
// feed document at all. `rootElement` is what the body parsed into.
std::optional<std::string> notAFeedReason(const kw::Feed& feed, const std::optional<std::string>& rootElement)
{
    // Any root with items the RSS parser found is a feed as far as the app is concerned.
    if (feed.entryCount() > 0 || (rootElement && kw::feedDecoding::isFeedDocumentRoot(*rootElement)))
        return std::nullopt;
    return rootElement ? "its root element is <" + *rootElement + ">" : std::string("it is not XML");
}

// The fresh feed from a web address, a file or standard input; nothing (after a one-line message
// and with the exit status in `status`) when there is no feed to be had.
std::shared_ptr<kw::Feed> fetchFeed(const Source& source, int& status, std::optional<unsigned> maxSeconds)
{
    std::string name = source.name();
    if (source.kind == Source::Kind::WebAddress) {
        auto loop = kw::RunLoop::main();
        auto download = std::make_shared<FeedDownload>(loop);
        auto parser = kw::FeedParser::create(source.text, download);
        if (maxSeconds)
            parser->setDeadline(std::chrono::seconds(*maxSeconds));
        parser->parse();
        loop->run();
        if (!download->feed()) {
            say("kitewing feed: could not download %s: %s", name, parser->errorMessage().value_or("the download ended without a feed"));
            status = exitStatus::downloadFailed;
            return nullptr;
        }
        // The app parses an error page like a feed and shows nothing; here the status says why.
        if (auto code = parser->statusCode(); code && *code >= 400) {
            say("kitewing feed: %s: the server answered with HTTP status %ld, not a feed", name, *code);
            status = exitStatus::httpError;
            return nullptr;
        }
        if (parser->feedDone() == 0) {
            say("kitewing feed: %s: the server sent an empty answer, not a feed", name);
            status = exitStatus::emptyBody;
            return nullptr;
        }
        if (auto reason = notAFeedReason(*download->feed(), parser->documentRootElement())) {
            say("kitewing feed: %s: the answer holds no RSS, RDF or Atom document (%s)", name, *reason);
            status = exitStatus::notAFeed;
            return nullptr;
        }
        return download->feed();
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
    if (auto reason = notAFeedReason(*feed, rootElement)) {
        say("kitewing feed: %s holds no RSS, RDF or Atom document (%s)", name, *reason);
        status = exitStatus::notAFeed;
        return nullptr;
    }
    return feed;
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

struct FeedOptions {
    std::string source;
    std::optional<std::string> archive;
    std::optional<std::string> dataDir;
    std::optional<std::string> bundle;
    std::optional<unsigned> maxSeconds;
};

int runFeed(const FeedOptions& options)
{
    auto source = classifySource(options.source);
    if (!source) {
        say("kitewing feed: %s is not an http or https address, and no file has that name", options.source);
        say("Run 'kitewing help feed' for usage.");
        return exitStatus::usage;
    }
    if (options.bundle) {
        if (auto reason = unusableBundle(*options.bundle)) {
            say("kitewing feed: --bundle %s: %s", *options.bundle, *reason);
            return exitStatus::failed;
        }
        // The bundle decides the data folder's name and the story limit.
        kw::useBundle(*options.bundle, options.dataDir);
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
    return 0;
}

// The app in a desktop window, until the window is closed. The window is its own program,
// kitewing-desktop, beside this one: GTK, WebKit and GStreamer cost tens of megabytes the moment
// they are loaded, which the command-line tools (and their memory ceilings) should not carry.
struct RunOptions {
    std::optional<std::string> bundle;
    std::optional<std::string> picture;
    std::optional<std::string> dataDir;
    std::optional<std::string> steps;
    std::optional<std::string> out;
};

int runWindow(const RunOptions& options, bool verbose)
{
    // A mistake in the steps is a usage mistake, found before any window opens.
    if (options.steps) {
        if (auto steps = kw::readSteps(*options.steps); !steps) {
            say("kitewing run: %s: %s", *options.steps, steps.error());
            say("Run 'kitewing help run' for usage.");
            return exitStatus::usage;
        }
    }
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    auto desktop = self.parent_path() / "kitewing-desktop";
    if (error || access(desktop.c_str(), X_OK) != 0) {
        say("kitewing: cannot open a window: %s is missing (build it with the kitewing-desktop target)", desktop.string());
        return exitStatus::failed;
    }
    std::vector<std::string> arguments{desktop.string()};
    if (verbose)
        arguments.emplace_back("--verbose");
    auto pass = [&](const char* flag, const std::optional<std::string>& value) {
        if (value) {
            arguments.emplace_back(flag);
            arguments.push_back(*value);
        }
    };
    pass("--png", options.picture);
    pass("--data-dir", options.dataDir);
    pass("--steps", options.steps);
    pass("--out", options.out);
    if (options.bundle) {
        // "--" so that a bundle whose name starts with "-" is still a bundle.
        arguments.emplace_back("--");
        arguments.push_back(*options.bundle);
    }
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    execv(desktop.c_str(), argv.data());
    say("kitewing: cannot open a window: cannot start %s: %s", desktop.string(), std::strerror(errno));
    return exitStatus::failed;
}

struct SnapshotCommand {
    std::string bundle;
    std::string out;
    std::optional<std::string> dataDir;
    std::optional<std::string> steps;
    int scale = 1;
    bool offline = false;
    unsigned maxSeconds = 20;
};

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

// A module name names its archive file; it cannot be empty or reach into another folder.
std::string checkArchiveName(const std::string& name)
{
    if (kw::trimASCIIWhitespace(name).empty())
        return "needs a name: the module's name, such as News";
    if (name.find('/') != std::string::npos)
        return "is a module name, not a path: it cannot hold /";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    // Quiet before anything can log; --verbose is known only after parsing.
    showLogLines(false);

    // The command line runs the app's code on the headless backend, in real time.
    kw::Platform::install(std::make_shared<kw::HeadlessPlatform>(kw::HeadlessRunLoop::ClockMode::Real, kw::createReachability()));

    CLI::App app { "kitewing: a generic phone-style app that becomes a branded app from a bundle folder holding a "
                   "global.plist. It runs the app in a window or headless (pictures of its tabs), checks bundles, and reads feeds the way the app's feed tabs do.",
                   "kitewing" };
    app.set_version_flag("--version", std::string("kitewing ") + KW_VERSION);
    app.require_subcommand(0, 1);
    // -v may come after the command too: kitewing feed URL -v.
    app.fallthrough();
    bool verbose = false;
    app.add_flag("-v,--verbose", verbose, "Show the app's log lines on standard error");
    app.footer(std::string("Run 'kitewing help COMMAND' for a command's options and exit statuses.\n") +
               "Usage mistakes exit with status 64.");

    std::string checkBundlePath;
    bool checkJSON = false;
    auto* check = app.add_subcommand("check", "Check a bundle's global.plist and Info.plist for everything that must be fixed before "
                                              "the app ships.");
    check->add_option("BUNDLE", checkBundlePath, "The bundle folder")->required()->type_name("");
    check->add_flag("--json", checkJSON, "Print the findings as JSON");
    check->footer(std::string(checkExitStatuses) + "\n" + verboseNote);

    FeedOptions feedOptions;
    auto* feed = app.add_subcommand("feed", "Read a feed the way a feed tab does and print it as JSON: host, links and every entry "
                                            "with every field. Progress and errors go to standard error.");
    feed->add_option("SOURCE", feedOptions.source, "A feed address (http or https), a feed file, or - for standard input")->required()->type_name("");
    auto* archive = feed->add_option("--archive", feedOptions.archive,
        "Merge the feed into the archive of the module of this name and store the result, as a feed tab does "
        "between launches; prints the merged feed and says where it is stored");
    archive->type_name("NAME")->check(CLI::Validator(checkArchiveName, ""));
    feed->add_option("--data-dir", feedOptions.dataDir, "The app's data folder (default: $KITEWING_DATA_DIR, else the XDG data folder)")
        ->type_name("DIR")
        ->needs(archive);
    feed->add_option("--bundle", feedOptions.bundle, "The bundle whose Info.plist names the data folder and whose global.plist sets the "
                                                     "story limit (default: none, 100 stories)")
        ->type_name("BUNDLE")
        ->needs(archive);
    feed->add_option("--max-time", feedOptions.maxSeconds, "Give up on a download still going after this many seconds (default: 300, "
                                                           "as in the app)")
        ->type_name("SECONDS")
        ->check(CLI::Range(1u, 24u * 60 * 60));
    feed->footer(std::string(feedExitStatuses) + "\n" + verboseNote);

    RunOptions runOptions;
    auto* run = app.add_subcommand("run", "Open the app in a desktop window (320 x 480 points; Ctrl+Left and Ctrl+Right turn "
                                          "the device, Ctrl+plus, Ctrl+minus and Ctrl+0 zoom) and wait until it is closed. "
                                          "Without a bundle the window shows a demonstration of the app's view toolkit.");
    run->add_option("BUNDLE", runOptions.bundle, "The bundle folder; its CFBundleName titles the window")->type_name("");
    auto* runPicture = run->add_option("--png", runOptions.picture, "Write the window to FILE as a PNG once it has been painted, then close it")
        ->type_name("FILE");
    run->add_option("--data-dir", runOptions.dataDir, "The app's data folder (default: $KITEWING_DATA_DIR, else the XDG data folder)")
        ->type_name("DIR");
    auto* runSteps = run->add_option("--steps", runOptions.steps, "Play the steps in FILE in the window, write the pictures they take "
                                                                  "into --out, then close it")
        ->type_name("FILE")
        ->excludes(runPicture);
    auto* runOut = run->add_option("--out", runOptions.out, "The folder the steps' pictures go to")->type_name("DIR");
    runSteps->needs(runOut);
    runOut->needs(runSteps);
    run->footer(std::string(stepsHelp) + "\n" + runExitStatuses + "\n" + verboseNote);

    SnapshotCommand snapshotCommand;
    auto* snapshot = app.add_subcommand("snapshot", "Run the app without a window and write a picture of every tab (01-News.png, ...; "
                                                    "the More list counts as one) once it has loaded, or of what --steps asks for. "
                                                    "Prints each picture's path.");
    snapshot->add_option("BUNDLE", snapshotCommand.bundle, "The bundle folder")->required()->type_name("");
    snapshot->add_option("--out", snapshotCommand.out, "The folder the pictures go to (made when missing)")->required()->type_name("DIR");
    snapshot->add_option("--scale", snapshotCommand.scale, "Pixels per point: 1 (320 x 480) or 2 (640 x 960)")
        ->type_name("1|2")
        ->check(CLI::IsMember({1, 2}));
    snapshot->add_flag("--offline", snapshotCommand.offline, "Run as if there were no network: tabs show what they have stored");
    snapshot->add_option("--data-dir", snapshotCommand.dataDir, "The app's data folder (default: $KITEWING_DATA_DIR, else the XDG data folder)")
        ->type_name("DIR");
    snapshot->add_option("--steps", snapshotCommand.steps, "Play the steps in FILE instead of visiting every tab")->type_name("FILE");
    snapshot->add_option("--max-time", snapshotCommand.maxSeconds, "Take a tab's picture after this many seconds even if it is still "
                                                                   "loading (default: 20)")
        ->type_name("SECONDS")
        ->check(CLI::Range(1u, 600u));
    snapshot->footer(std::string(stepsHelp) + "\n" + snapshotExitStatuses + "\n" + verboseNote);

    std::string helpTopic;
    auto* help = app.add_subcommand("help", "Show the options of kitewing or of one command");
    help->add_option("COMMAND", helpTopic, "check, feed, run or snapshot")->type_name("");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(error); // --help, --version
        auto parsed = app.get_subcommands();
        std::string command = parsed.empty() ? "kitewing" : "kitewing " + parsed.back()->get_name();
        std::string helpCommand = parsed.empty() ? "kitewing help" : "kitewing help " + parsed.back()->get_name();
        std::fprintf(stderr, "%s: %s\nRun '%s' for usage.\n", command.c_str(), error.what(), helpCommand.c_str());
        return exitStatus::usage;
    }
    showLogLines(verbose);

    if (*check)
        return runCheck(checkBundlePath, checkJSON);
    if (*feed)
        return runFeed(feedOptions);
    if (*run)
        return runWindow(runOptions, verbose);
    if (*snapshot)
        return runSnapshotCommand(snapshotCommand);
    if (*help) {
        // app.help() would show the help command's own options now that it was chosen.
        if (helpTopic.empty()) {
            std::fputs(app.get_formatter()->make_help(&app, "kitewing", CLI::AppFormatMode::Normal).c_str(), stdout);
            return 0;
        }
        if (helpTopic == "check" || helpTopic == "feed" || helpTopic == "run" || helpTopic == "snapshot") {
            std::fputs(app.get_subcommand(helpTopic)->help("kitewing").c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "kitewing help: there is no command '%s' (the commands are check, feed, run and snapshot)\n", helpTopic.c_str());
        return exitStatus::usage;
    }

    // No command at all: say what there is, as a usage mistake, so scripts notice.
    std::fputs(app.help().c_str(), stderr);
    return exitStatus::usage;
}
