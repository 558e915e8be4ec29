#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marvolt::app {

/// The defaults of --port and --config.
inline constexpr unsigned short kDefaultPort = 2359;
inline constexpr std::string_view kDefaultConfigPath = "marvolt.conf";

/// The options the program runs with.
struct Options {
    unsigned short port = kDefaultPort;
    std::string portText = std::to_string(kDefaultPort);  ///< the port as given, for the page address
    std::string configPath{kDefaultConfigPath};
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
