/*
 * Turns argv into either options to run with or texts and an exit status, without printing or
 * exiting itself. parseCommandLine loops over getopt_long and returns at the first help request or
 * error; options are filled in only when every argument has been accepted. It works on getopt's
 * global variables, so two threads must not parse at once.
 */
#include "marvolt/app/CommandLine.hpp"

#include <getopt.h>

#include <string>
#include <string_view>

namespace marvolt::app {

namespace {

constexpr std::string_view kUsageLine = "usage: marvolt [-h] [--port PORT] [--config CONFIG] [--no-gui]\n";

std::string helpBody()
{
    return "\n"
           "Marvolt\n"
           "\n"
           "options:\n"
           "  -h, --help       show this help message and exit\n"
           "  --port PORT      port number to operate on (default: " +
           std::to_string(kDefaultPort) +
           ")\n"
           "  --config CONFIG  path to config file (default: " +
           std::string(kDefaultConfigPath) +
           ")\n"
           "  --no-gui         disable gui\n";
}

// Long options get codes above any character, so that an error's optopt tells them apart
// from short options.
enum OptionCode : int { kHelp = 256, kPort, kConfig, kNoGui };

// The all-zero last entry is how getopt_long finds the end of the table.
const option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"port", required_argument, nullptr, kPort},
    {"config", required_argument, nullptr, kConfig},
    {"no-gui", no_argument, nullptr, kNoGui},
    {nullptr, 0, nullptr, 0},
};

std::string_view optionName(int code)
{
    switch (code) {
    case kPort:
        return "--port";
    case kConfig:
        return "--config";
    default:
        return "";
    }
}

// Leaves options empty, which together with status 2 tells the caller to print err and exit.
CommandLine usageError(std::string_view message)
{
    CommandLine result;
    result.exitStatus = 2;
    result.err.append(kUsageLine);
    result.err.append("marvolt: error: ").append(message).append("\n");
    return result;
}

CommandLine missingValue(int code)
{
    return usageError("argument " + std::string(optionName(code)) + ": expected one argument");
}

// A plain decimal number from 1 to 65535, without sign or leading zeros.
std::optional<unsigned short> portNumber(std::string_view text)
{
    // The limit of five digits keeps the sum below at 99999 or less, so it cannot overflow;
    // "02359" is refused for its leading zero.
    if (text.empty() || text.size() > 5 || text.front() == '0') {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    // Five digits can still be too many: "70000" gets this far and is refused here.
    if (value > 65535) {
        return std::nullopt;
    }
    return static_cast<unsigned short>(value);
}

}  // namespace

CommandLine parseCommandLine(int argc, char* const argv[])
{
    Options options;
    optind = 0;  // start afresh, also when called again in one process
    opterr = 0;  // the messages are ours
    for (;;) {
        // The "+" stops at the first argument that is not an option; the ":" makes a missing value
        // return ':' instead of the general '?'.
        const int code = getopt_long(argc, argv, "+:h", kLongOptions, nullptr);
        if (code == -1) {
            break;
        }
        // A value given as the next argument that looks like an option is that option.
        const bool separateValue = optarg != nullptr && optarg == argv[optind - 1];
        // "--port --no-gui" therefore reports a missing value. In "--port=-5" optarg points inside
        // the argument, not at its start, so the text goes on to portNumber and is refused there.
        if ((code == kPort || code == kConfig) && separateValue && optarg[0] == '-') {
            return missingValue(code);
        }
        switch (code) {
        // Help wins over whatever follows it: "-h --port 0" prints help, while "--port 0 -h" is an
        // error.
        case 'h':
        case kHelp: {
            CommandLine help;
            help.out.append(kUsageLine).append(helpBody());
            return help;
        }
        case kPort: {
            const std::optional<unsigned short> port = portNumber(optarg);
            if (!port) {
                return usageError("argument --port: invalid port number: '" + std::string(optarg) +
                                  "' (expected 1 to 65535)");
            }
            options.port = *port;
            options.portText = optarg;
            break;
        }
        case kConfig:
            options.configPath = optarg;
            break;
        case kNoGui:
            options.noGui = true;
            break;
        case ':':
            // For a long option without its value, optopt holds the code from the table, which
            // optionName turns back into its name.
            return missingValue(optopt);
        default: {
            // optopt is a character for an unknown short option, else argv names the argument.
            std::string argument = argv[optind - 1];
            // "-x" gives the character 'x' and is named "-x"; "--help=1" gives kHelp, which is no
            // character, so the whole argument is named.
            if (optopt > 0 && optopt < kHelp) {
                argument = {'-', static_cast<char>(optopt)};
            }
            return usageError("unrecognized arguments: " + argument);
        }
        }
    }
    // Anything left over is a plain word or follows "--"; the first such argument is named.
    if (optind < argc) {
        return usageError("unrecognized arguments: " + std::string(argv[optind]));
    }
    CommandLine result;
    result.options = options;
    return result;
}

}  // namespace marvolt::app
