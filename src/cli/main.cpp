// kitewing: one generic phone-style app that becomes a branded app from a bundle folder.
// This executable runs it, and offers the tools that work on bundles and feeds from a shell.

#include "app/BundleCheck.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

namespace {

int runCheck(const std::string& bundle, bool json)
{
    auto report = kw::checkBundle(bundle);
    std::string out = json ? report.json() : report.text();
    std::fputs(out.c_str(), stdout);
    return report.hasErrors() ? 1 : 0;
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

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }

    if (*check)
        return runCheck(checkBundlePath, checkJSON);

    std::fputs(app.help().c_str(), stdout);
    return 0;
}
