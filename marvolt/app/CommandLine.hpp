#pragma once

#include <optional>
#include <string>

namespace marvolt::app {

/// The options the program runs with.
struct Options {
    unsigned short port = 2359;
    std::string portText = "2359";  ///< the port as given, for the page address
    std::string configPath = "marvolt.conf";
    bool noGui = false;
};

/// What the command line asks for: options to run with, or an exit with texts to print.
struct CommandLine {
    std::optional<Options> options;
    int exitStatus = 0;
    std::string out;  ///< for standard output (help)
    std::string err;  ///< for standard error (usage line and error)
};

/// Reads the command line: long options with prefixes, "=" or separate values, the last one
/// winning; -h/--help; a usage error (exit 2) for anything else or a bad port.
CommandLine parseCommandLine(int argc, char* const argv[]);

}  // namespace marvolt::app
