// kitewing: one generic phone-style app that becomes a branded app from a bundle folder.
// This executable runs it, and offers the tools that work on bundles and feeds from a shell.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    CLI::App app { "kitewing: a generic phone-style app that becomes a branded app from a bundle folder holding a "
                   "global.plist (feeds, podcasts, photo albums, maps, messages, HTML mini-apps).",
                   "kitewing" };
    app.set_version_flag("--version", std::string(KW_VERSION));
    app.require_subcommand(0, 1);
    app.footer("Run 'kitewing SUBCOMMAND --help' for a subcommand's options.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }

    if (app.get_subcommands().empty()) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    }
    return 0;
}
