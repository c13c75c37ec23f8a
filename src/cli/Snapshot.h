#pragma once

#include "cli/StepScript.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kw {

// `kitewing snapshot`: the branded app on the headless screen, in real time. Without steps it
// visits every tab slot in tab-bar order ("More" counts as one), lets each load (its archive,
// then the network, until the feed fetch and the thumbnail downloads are done or `maxSeconds`
// have passed) and writes one picture per slot, 01-News.png and so on. With steps it plays them
// instead and writes the pictures they ask for.
struct SnapshotOptions {
    std::filesystem::path bundle;
    std::filesystem::path out;
    std::optional<std::filesystem::path> dataDir;
    double scale = 1;
    // The platform's reachability says there is no network: tabs show what they have stored.
    bool offline = false;
    double maxSeconds = 20;
    std::optional<std::vector<Step>> steps;
    // Where the steps came from, for messages.
    std::string stepsName;
};

namespace snapshotStatus {
constexpr int written = 0;
constexpr int failed = 1;       // the bundle cannot be used, or a picture cannot be written
constexpr int stillLoading = 2; // every picture written, but a tab was still loading when its time ran out
constexpr int usage = 64;       // a step names a tab the app does not show
} // namespace snapshotStatus

// A feed fetch or a download still running on its worker thread. Such a worker must not outlive
// the process's static objects: an entry point that sees one at its end leaves with _Exit.
bool backgroundWorkRunning();

// Runs the snapshot; messages for the person at the terminal go to `say`, the path of each
// picture written to `wrote`. The exit status, from snapshotStatus.
int runSnapshot(const SnapshotOptions& options, const std::function<void(const std::string&)>& say,
                const std::function<void(const std::filesystem::path&)>& wrote);

} // namespace kw
