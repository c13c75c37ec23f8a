// kitewing's command line: its commands, their options, their help and exit statuses, defined once
// for the three programs that read it. `kitewing` itself only reads it and hands the process over:
// `run` to kitewing-desktop (GTK, WebKit, GStreamer), every other command to kitewing-tools (the
// headless app, libcurl, ICU...), so that each loads only what its command needs and a window does
// not wait for the tools' libraries to load first. Both read the same command line again.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace kw::cli {

// Exit statuses, as `--help` and the README list them. 2 has meant a failed download from the
// start; scripts may rely on it.
namespace exitStatus {
constexpr int failed = 1;         // check: the bundle has errors; feed: SOURCE or --bundle unreadable, archive not stored
constexpr int downloadFailed = 2; // no answer from the server
constexpr int httpError = 3;      // the server answered with an HTTP error status
constexpr int emptyBody = 4;      // the answer or file is empty
constexpr int notAFeed = 5;       // it holds no RSS, RDF or Atom document
constexpr int usage = 64;         // EX_USAGE: the command line itself is wrong
} // namespace exitStatus

struct CheckOptions {
    std::string bundle;
    bool json = false;
    bool fetch = false; // also fetch every feed tab's address, as `kitewing feed` would
};

struct FeedOptions {
    std::string source;
    std::optional<std::string> archive;
    std::optional<std::string> dataDir;
    std::optional<std::string> bundle;
    std::optional<unsigned> maxSeconds;
};

struct RunOptions {
    std::optional<std::string> bundle;
    std::optional<std::string> picture;
    std::optional<std::string> dataDir;
    std::optional<std::string> steps;
    std::optional<std::string> out;
};

struct SnapshotCommand {
    std::string bundle;
    std::string out;
    std::optional<std::string> dataDir;
    std::optional<std::string> steps;
    int scale = 1;
    bool offline = false;
    unsigned maxSeconds = 20;
};

enum class Command { none, check, feed, run, snapshot, help };

class CommandLine {
public:
    CommandLine();
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Reads the arguments. --help, --version and usage mistakes are answered here (on standard
    // output or standard error), and the status to exit with is returned; nullopt means a command
    // (or none) was read and its options are filled in below.
    std::optional<int> parse(int argc, char** argv);

    Command command() const;
    bool verbose() const { return m_verbose; }

    const CheckOptions& check() const { return m_check; }
    const FeedOptions& feed() const { return m_feed; }
    const RunOptions& run() const { return m_run; }
    const SnapshotCommand& snapshot() const { return m_snapshot; }

    // `kitewing help [COMMAND]`, and kitewing with no command at all (its help on standard error,
    // as a usage mistake, so scripts notice). Returns the exit status.
    int answerHelp() const;

private:
    struct Definition;
    std::unique_ptr<Definition> m_definition;
    bool m_verbose = false;
    CheckOptions m_check;
    FeedOptions m_feed;
    RunOptions m_run;
    SnapshotCommand m_snapshot;
    std::string m_helpTopic;
};

// Replaces this process with the program `name` that sits beside this executable, with the same
// arguments. Returns only when that fails, having said why; the status to exit with.
int handOver(const char* name, char** argv);

} // namespace kw::cli
