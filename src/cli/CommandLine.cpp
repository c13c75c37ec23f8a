/*
 * Defines the kitewing command line with CLI11 and holds what it parsed. The constructor builds a
 * CLI::App with one subcommand per command and binds every option directly into the CheckOptions,
 * FeedOptions, RunOptions and SnapshotCommand members, so the values are filled in by the parse
 * itself. parse() must run first: it answers --help, --version and usage mistakes and returns
 * their exit status, or nullopt when the program should go on. After that, command() and the
 * option getters can be read. answerHelp() serves `help` and the case with no command, and
 * handOver() replaces the process with a sibling program given the same argv.
 */
#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace kw::cli {

namespace {

// These texts appear only in the help footers. The numbers in them repeat the exitStatus constants
// and what the commands return, so a change to a status needs a matching change here.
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

// A module name names its archive file; it cannot be empty or reach into another folder.
std::string checkArchiveName(const std::string& name)
{
    // An empty or all-whitespace name such as "  " finds no other character and is rejected. CLI11
    // treats the empty string returned at the end as "valid".
    if (name.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
        return "needs a name: the module's name, such as News";
    if (name.find('/') != std::string::npos)
        return "is a module name, not a path: it cannot hold /";
    return {};
}

} // namespace

// This struct is kept out of the header so that only this file includes CLI11. The subcommand
// pointers are owned by `app`, which creates them in add_subcommand, and they stay null until the
// constructor sets them.
struct CommandLine::Definition {
    CLI::App app { "kitewing: a generic phone-style app that becomes a branded app from a bundle folder holding a "
                   "global.plist. It runs the app in a window or headless (pictures of its tabs), checks bundles, and reads feeds the way the app's feed tabs do.",
                   "kitewing" };
    CLI::App* check = nullptr;
    CLI::App* feed = nullptr;
    CLI::App* run = nullptr;
    CLI::App* snapshot = nullptr;
    CLI::App* help = nullptr;
};

CommandLine::CommandLine()
    : m_definition(std::make_unique<Definition>())
{
    auto& app = m_definition->app;
    app.set_version_flag("--version", std::string("kitewing ") + KW_VERSION);
    // The range is zero to one commands. Allowing none lets a bare `kitewing` through to
    // answerHelp rather than failing inside CLI11, and allowing at most one keeps command()
    // unambiguous.
    app.require_subcommand(0, 1);
    // -v may come after the command too: kitewing feed URL -v.
    app.fallthrough();
    app.add_flag("-v,--verbose", m_verbose, "Show the app's log lines on standard error");
    app.footer(std::string("Run 'kitewing help COMMAND' for a command's options and exit statuses.\n") +
               "Usage mistakes exit with status 64.");

    auto* check = m_definition->check = app.add_subcommand("check", "Check a bundle's global.plist and Info.plist for everything that must be fixed before "
                                                                    "the app ships.");
    // An empty type_name keeps CLI11's type label out of the help line for this positional
    // argument.
    check->add_option("BUNDLE", m_check.bundle, "The bundle folder")->required()->type_name("");
    check->add_flag("--json", m_check.json, "Print the findings as JSON");
    check->add_flag("--fetch", m_check.fetch, "Also fetch every feed tab's address and report, as an error, each that gives no feed "
                                              "(unreachable, an HTTP error, an empty answer, not a feed)");
    check->footer(std::string(checkExitStatuses) + "\n" + verboseNote);

    auto* feed = m_definition->feed = app.add_subcommand("feed", "Read a feed the way a feed tab does and print it as JSON: host, links and every entry "
                                                                 "with every field. Progress and errors go to standard error.");
    feed->add_option("SOURCE", m_feed.source, "A feed address (http or https), a feed file, or - for standard input")->required()->type_name("");
    auto* archive = feed->add_option("--archive", m_feed.archive,
        "Merge the feed into the archive of the module of this name and store the result, as a feed tab does "
        "between launches; prints the merged feed and says where it is stored");
    // The validator's own description is left empty, so a rejected name is reported only by the
    // sentence that checkArchiveName returns.
    archive->type_name("NAME")->check(CLI::Validator(checkArchiveName, ""));
    // With needs(archive), giving --data-dir or --bundle without --archive is a usage mistake that
    // ends with status 64.
    feed->add_option("--data-dir", m_feed.dataDir, "The app's data folder (default: $KITEWING_DATA_DIR, else the XDG data folder)")
        ->type_name("DIR")
        ->needs(archive);
    feed->add_option("--bundle", m_feed.bundle, "The bundle whose Info.plist names the data folder and whose global.plist sets the "
                                                "story limit (default: none, 100 stories)")
        ->type_name("BUNDLE")
        ->needs(archive);
    // The range is 1 second up to 24*60*60 = 86400 seconds. When the option is left out, the
    // optional stays empty.
    feed->add_option("--max-time", m_feed.maxSeconds, "Give up on a download still going after this many seconds (default: 300, "
                                                      "as in the app)")
        ->type_name("SECONDS")
        ->check(CLI::Range(1u, 24u * 60 * 60));
    feed->footer(std::string(feedExitStatuses) + "\n" + verboseNote);

    auto* run = m_definition->run = app.add_subcommand("run", "Open the app in a desktop window (320 x 480 points; Ctrl+Left and Ctrl+Right turn "
                                                              "the device, Ctrl+plus, Ctrl+minus and Ctrl+0 zoom) and wait until it is closed. "
                                                              "Without a bundle the window shows a demonstration of the app's view toolkit.");
    run->add_option("BUNDLE", m_run.bundle, "The bundle folder; its CFBundleName titles the window")->type_name("");
    auto* runPicture = run->add_option("--png", m_run.picture, "Write the window to FILE as a PNG once it has been painted, then close it")
        ->type_name("FILE");
    run->add_option("--data-dir", m_run.dataDir, "The app's data folder (default: $KITEWING_DATA_DIR, else the XDG data folder)")
        ->type_name("DIR");
    // --steps and --png cannot be used together.
    auto* runSteps = run->add_option("--steps", m_run.steps, "Play the steps in FILE in the window, write the pictures they take "
                                                             "into --out, then close it")
        ->type_name("FILE")
        ->excludes(runPicture);
    auto* runOut = run->add_option("--out", m_run.out, "The folder the steps' pictures go to")->type_name("DIR");
    // Together with the next line, this makes --steps and --out go as a pair: either both are
    // given or neither is.
    runSteps->needs(runOut);
    runOut->needs(runSteps);
    run->footer(std::string(stepsHelp) + "\n" + runExitStatuses + "\n" + verboseNote);

    auto* snapshot = m_definition->snapshot = app.add_subcommand("snapshot", "Run the app without a window and write a picture of every tab (01-News.png, ...; "
                                                                             "the More list counts as one) once it has loaded, or of what --steps asks for. "
                                                                             "Prints each picture's path.");
    snapshot->add_option("BUNDLE", m_snapshot.bundle, "The bundle folder")->required()->type_name("");
    snapshot->add_option("--out", m_snapshot.out, "The folder the pictures go to (made when missing)")->required()->type_name("DIR");
    // Only the values 1 and 2 are accepted. Without the option, the scale stays at
    // SnapshotCommand's default of 1.
    snapshot->add_option("--scale", m_snapshot.scale, "Pixels per point: 1 (320 x 480) or 2 (640 x 960)")
        ->type_name("1|2")
        ->check(CLI::IsMember({1, 2}));
    snapshot->add_flag("--offline", m_snapshot.offline, "Run as if there were no network: tabs show what they have stored");
    snapshot->add_option("--data-dir", m_snapshot.dataDir, "The app's data folder (default: $KITEWING_DATA_DIR, else the XDG data folder)")
        ->type_name("DIR");
    snapshot->add_option("--steps", m_snapshot.steps, "Play the steps in FILE instead of visiting every tab")->type_name("FILE");
    snapshot->add_option("--max-time", m_snapshot.maxSeconds, "Take a tab's picture after this many seconds even if it is still "
                                                              "loading (default: 20)")
        ->type_name("SECONDS")
        ->check(CLI::Range(1u, 600u));
    snapshot->footer(std::string(stepsHelp) + "\n" + snapshotExitStatuses + "\n" + verboseNote);

    // The chosen topic lands in m_helpTopic; an empty topic means the user asked for kitewing's
    // own help.
    m_definition->help = app.add_subcommand("help", "Show the options of kitewing or of one command");
    m_definition->help->add_option("COMMAND", m_helpTopic, "check, feed, run or snapshot")->type_name("");
}

CommandLine::~CommandLine() = default;

// Any error is reported against the last subcommand parsed so far. For example, `kitewing feed
// --max-time 0` prints "kitewing feed: …" followed by "Run 'kitewing help feed' for usage." and
// returns 64. An error before any command was recognised names plain "kitewing" instead.
std::optional<int> CommandLine::parse(int argc, char** argv)
{
    auto& app = m_definition->app;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version as exceptions whose exit code is Success. app.exit
        // prints the help or version text and returns that code.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(error); // --help, --version
        auto parsed = app.get_subcommands();
        std::string command = parsed.empty() ? "kitewing" : "kitewing " + parsed.back()->get_name();
        std::string helpCommand = parsed.empty() ? "kitewing help" : "kitewing help " + parsed.back()->get_name();
        std::fprintf(stderr, "%s: %s\nRun '%s' for usage.\n", command.c_str(), error.what(), helpCommand.c_str());
        return exitStatus::usage;
    }
    return std::nullopt;
}

// CLI::App's bool conversion is true only for a subcommand that was parsed. Since
// require_subcommand allows at most one, at most one branch below matches.
Command CommandLine::command() const
{
    const auto& definition = *m_definition;
    if (*definition.check)
        return Command::check;
    if (*definition.feed)
        return Command::feed;
    if (*definition.run)
        return Command::run;
    if (*definition.snapshot)
        return Command::snapshot;
    if (*definition.help)
        return Command::help;
    return Command::none;
}

int CommandLine::answerHelp() const
{
    const auto& app = m_definition->app;
    if (command() != Command::help) {
        // No command at all: say what there is, as a usage mistake, so scripts notice.
        std::fputs(app.help().c_str(), stderr);
        return exitStatus::usage;
    }
    // app.help() would show the help command's own options now that it was chosen.
    if (m_helpTopic.empty()) {
        // The formatter is called on the top-level app itself, so the output is kitewing's full
        // help printed to standard output with status 0.
        std::fputs(app.get_formatter()->make_help(&app, "kitewing", CLI::AppFormatMode::Normal).c_str(), stdout);
        return 0;
    }
    // Only the names of the four real commands are accepted here. Any other topic, "help"
    // included, falls through to the error below with status 64.
    if (m_helpTopic == "check" || m_helpTopic == "feed" || m_helpTopic == "run" || m_helpTopic == "snapshot") {
        std::fputs(app.get_subcommand(m_helpTopic)->help("kitewing").c_str(), stdout);
        return 0;
    }
    std::fprintf(stderr, "kitewing help: there is no command '%s' (the commands are check, feed, run and snapshot)\n", m_helpTopic.c_str());
    return exitStatus::usage;
}

int handOver(const char* name, char** argv)
{
    std::error_code error;
    // On Linux, /proc/self/exe is the path of the running executable, and its folder is where the
    // sibling programs are looked for. If reading the link fails, `error` is set and the check
    // below reports the program as missing.
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    auto program = self.parent_path() / name;
    if (error || access(program.c_str(), X_OK) != 0) {
        if (std::strcmp(name, "kitewing-desktop") == 0)
            std::fprintf(stderr, "kitewing: cannot open a window: %s is missing (build it with the kitewing-desktop target)\n", program.c_str());
        else
            std::fprintf(stderr, "kitewing: %s is missing (build it with the %s target)\n", program.c_str(), name);
        return exitStatus::failed;
    }
    // execv replaces the process image, which would discard anything still waiting in stdout's
    // buffer.
    std::fflush(stdout);
    // argv is passed on unchanged, so the new program parses the same command line again. execv
    // returns only on failure, and errno then says why.
    execv(program.c_str(), argv);
    std::fprintf(stderr, "kitewing: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return exitStatus::failed;
}

} // namespace kw::cli
