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
// The configuration part of that check, for an already parsed global.plist root (tab icons are
// looked up in `bundle`).
BundleCheckReport checkConfiguration(const std::filesystem::path& bundle, const Value& root);

} // namespace kw
