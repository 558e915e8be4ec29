/*
 * Runs parseCommandLine on made-up argument lists and checks the three ways it can end: options
 * with status 0, help text on the output side with status 0, or a usage error on the error side
 * with status 2. The parser returns its texts and status in a CommandLine instead of printing or
 * exiting, which lets many cases run in one process. Each table row is one command line without
 * the program name, which parse puts in front.
 */
#include "marvolt/app/CommandLine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using marvolt::app::CommandLine;
using marvolt::app::parseCommandLine;

namespace {

const std::string kUsageLine = "usage: marvolt [-h] [--port PORT] [--config CONFIG] [--no-gui]\n";

// Takes the arguments by value because argv needs writable characters, and this copy keeps them
// alive until the parser returns.
CommandLine parse(std::vector<std::string> arguments)
{
    // Has to come before any pointer is taken: inserting moves the strings, and a short string
    // holds its characters inside itself.
    arguments.insert(arguments.begin(), "marvolt");
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    // As for a real main, argv ends in a null pointer that argc does not count.
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(arguments.size()), argv.data());
}

std::string joined(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const auto& argument : arguments) {
        text += " '" + argument + "'";
    }
    return text;
}

}  // namespace

// One accepted command line and the options it must give; the port is expected both as a number
// and as the text that was typed.
struct RunCase {
    std::vector<std::string> arguments;
    unsigned short port;
    std::string portText;
    std::string configPath;
    bool noGui;
};

TEST(CommandLine, ReadsTheOptions)
{
    // A long option may be cut to an unambiguous start, so --p means --port. When an option is
    // repeated the last value wins, and only the first equals sign separates: --conf=/tmp/a=b.conf
    // gives /tmp/a=b.conf. An empty config path is kept and not replaced by the default.
    const RunCase cases[] = {
        {{}, 2359, "2359", "marvolt.conf", false},
        {{"--no-gui"}, 2359, "2359", "marvolt.conf", true},
        {{"--no"}, 2359, "2359", "marvolt.conf", true},
        {{"--port", "8080"}, 8080, "8080", "marvolt.conf", false},
        {{"--port=8080"}, 8080, "8080", "marvolt.conf", false},
        {{"--po", "8080"}, 8080, "8080", "marvolt.conf", false},
        {{"--p=8080"}, 8080, "8080", "marvolt.conf", false},
        {{"--port=80", "--port", "8080"}, 8080, "8080", "marvolt.conf", false},
        {{"--port", "8080", "--port=80"}, 80, "80", "marvolt.conf", false},
        {{"--port", "1"}, 1, "1", "marvolt.conf", false},
        {{"--port", "65535"}, 65535, "65535", "marvolt.conf", false},
        {{"--config", "show.json"}, 2359, "2359", "show.json", false},
        {{"--conf=/tmp/a=b.conf"}, 2359, "2359", "/tmp/a=b.conf", false},
        {{"--config", "a", "--config=b"}, 2359, "2359", "b", false},
        {{"--config", ""}, 2359, "2359", "", false},
        {{"--no-gui", "--config", "x", "--port", "9000", "--no-gui"}, 9000, "9000", "x", true},
        {{"--no-gui", "--"}, 2359, "2359", "marvolt.conf", true},
    };
    for (const auto& test : cases) {
        const CommandLine result = parse(test.arguments);
        // Stops here on failure, because the lines below read through the optional.
        ASSERT_TRUE(result.options.has_value()) << joined(test.arguments) << "\n" << result.err;
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.options->port, test.port) << joined(test.arguments);
        EXPECT_EQ(result.options->portText, test.portText) << joined(test.arguments);
        EXPECT_EQ(result.options->configPath, test.configPath) << joined(test.arguments);
        EXPECT_EQ(result.options->noGui, test.noGui) << joined(test.arguments);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
}

TEST(CommandLine, HelpGoesToStandardOutputWithStatusZero)
{
    // The first element spells out its type because the list takes its element type from it; the
    // bare braces that follow have none of their own.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-h"}, {"--help"}, {"--he"}, {"--no-gui", "-h"}, {"--port", "8080", "--help"}}) {
        const CommandLine result = parse(arguments);
        EXPECT_FALSE(result.options.has_value()) << joined(arguments);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(result.out.rfind(kUsageLine, 0), 0U) << result.out;
        for (const std::string expected :
             {"\nMarvolt\n", "-h, --help", "--port PORT", "port number to operate on (default: 2359)",
              "--config CONFIG", "path to config file (default: marvolt.conf)", "--no-gui", "disable gui"}) {
            EXPECT_NE(result.out.find(expected), std::string::npos) << expected;
        }
    }
}

struct ErrorCase {
    std::vector<std::string> arguments;
    std::string named;  // what the error message must name
};

TEST(CommandLine, UsageErrorsGoToStandardErrorWithStatusTwo)
{
    // A value that looks like an option is not taken as one, so --port followed by --no-gui lacks
    // its value, while --port=-1 reaches the number check and is named there. Ports run from 1 to
    // 65535 in plain digits: no sign, blank or leading zero. An earlier good port does not excuse
    // a later bad one.
    const ErrorCase cases[] = {
        {{"extra"}, "extra"},
        {{"--no-gui", "extra"}, "extra"},
        {{"--", "extra"}, "extra"},
        {{"-"}, "-"},
        {{"--port"}, "--port"},
        {{"--no-gui", "--conf"}, "--config"},
        {{"--port", "--no-gui"}, "--port"},
        {{"--config", "--no-gui"}, "--config"},
        {{"--port", "-1"}, "--port"},
        {{"--port=-1"}, "-1"},
        {{"--port="}, "--port"},
        {{"--port", "0"}, "'0'"},
        {{"--port", "65536"}, "65536"},
        {{"--port", "99999999999999999999"}, "99999999999999999999"},
        {{"--port", "08080"}, "08080"},
        {{"--port", "http"}, "http"},
        {{"--port", "80a"}, "80a"},
        {{"--port", " 80"}, " 80"},
        {{"--port", "+80"}, "+80"},
        {{"--port=8080", "--port", "x"}, "'x'"},
        {{"--bogus"}, "--bogus"},
        {{"--no-gui=yes"}, "--no-gui=yes"},
        {{"--help=me"}, "--help=me"},
        {{"-x"}, "-x"},
        {{"-p", "8080"}, "-p"},
        {{"-port", "8080"}, "-p"},
    };
    for (const auto& test : cases) {
        const CommandLine result = parse(test.arguments);
        EXPECT_FALSE(result.options.has_value()) << joined(test.arguments);
        EXPECT_EQ(result.exitStatus, 2) << joined(test.arguments);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind(kUsageLine, 0), 0U) << result.err;
        EXPECT_NE(result.err.find("error"), std::string::npos) << result.err;
        // The search starts behind the usage line, which itself contains --port, --config and
        // --no-gui and would satisfy many rows on its own.
        EXPECT_NE(result.err.find(test.named, kUsageLine.size()), std::string::npos) << joined(test.arguments) << "\n"
                                                                                     << result.err;
    }
}
