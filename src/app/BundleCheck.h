#pragma once

#include "platform/foundation/Value.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kw {

// What `kitewing check` finds in a bundle: every problem a person shipping the app must fix
// (errors) or should look at (warnings), each with the key path it concerns, such as
// "modules[3].fields.name".
struct BundleFinding {
    enum class Severity { Error, Warning };
    Severity severity;
    std::string keyPath;
    std::string message;

    // "error: modules[3].fields.name: the module's name is empty"
    std::string line() const;
};

struct BundleCheckReport {
    std::filesystem::path bundle;
    std::vector<BundleFinding> findings;

    size_t errorCount() const;
    size_t warningCount() const;
    bool hasErrors() const { return errorCount() > 0; }

    // One finding per line, then a summary; one line when the bundle is clean.
    std::string text() const;
    std::string json() const;
};

// Reads the bundle's global.plist and Info.plist with the code the app uses and reports what
// the app would do wrong or silently ignore.
BundleCheckReport checkBundle(const std::filesystem::path& bundle);
// Run and snapshot start with this: every finding of checkBundle, one line each, for the person
// who started the app from a bundle (nothing for a clean one).
std::vector<std::string> bundleProblemLines(const std::filesystem::path& bundle);
// The configuration part of that check, for an already parsed global.plist root (tab icons are
// looked up in `bundle`).
BundleCheckReport checkConfiguration(const std::filesystem::path& bundle, const Value& root);

} // namespace kw
