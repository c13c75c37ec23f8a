// kitewing: one generic phone-style app that becomes a branded app from a bundle folder. This
// program reads the command line, answers --help, --version, `help` and usage mistakes itself, and
// hands the process over to the program that does the command: kitewing-desktop for `run` (the
// window), kitewing-tools for the rest. It loads nothing else, so a window starts as fast as
// kitewing-desktop alone would.
#include "cli/CommandLine.h"

int main(int argc, char** argv)
{
    kw::cli::CommandLine line;
    if (auto status = line.parse(argc, argv))
        return *status;
    switch (line.command()) {
    case kw::cli::Command::run:
        return kw::cli::handOver("kitewing-desktop", argv);
    case kw::cli::Command::check:
    case kw::cli::Command::feed:
    case kw::cli::Command::snapshot:
        return kw::cli::handOver("kitewing-tools", argv);
    case kw::cli::Command::help:
    case kw::cli::Command::none:
        break;
    }
    return line.answerHelp();
}
