/*
 * Runs the startup in a fixed order: folders, command line, limits, settings file, keys, kept
 * records, window, server. Later steps build on earlier ones: the settings path from the command
 * line also gives the paths of the keys, tokens and kept records, and the limits go to the gate,
 * the records and the server. main owns these objects and hands startServer references and
 * pointers to them, so they must live until it returns. A failure caught on the way ends the
 * program through fail.
 */
#include "marvolt/access/KeySetting.hpp"
#include "marvolt/access/DisplayIdentities.hpp"
#include "marvolt/channel/RunHistory.hpp"
#include "marvolt/channel/TargetedCues.hpp"
#include "marvolt/access/OperatorGate.hpp"
#include "marvolt/access/OscKey.hpp"
#include "marvolt/api/OscListener.hpp"
#include "marvolt/app/CommandLine.hpp"
#include "marvolt/app/ConsoleNotice.hpp"
#include "marvolt/app/LauncherWindow.hpp"
#include "marvolt/app/ProgramValues.hpp"
#include "marvolt/app/RunLoop.hpp"
#include "marvolt/app/Server.hpp"
#include "marvolt/core/UtcClock.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/platform/Process.hpp"
#include "marvolt/registry/ClientList.hpp"
#include "marvolt/resources/Resources.hpp"
#include "marvolt/settings/Config.hpp"
#include "marvolt/settings/SettingsFile.hpp"

#include <boost/system/system_error.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

// Gives back the exit status so that main can report and end in one statement. If port 8080 is
// taken, the line reads "marvolt: cannot listen on port 8080: " followed by the system's text.
int fail(const std::string& message)
{
    std::cerr << "marvolt: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    using namespace marvolt;

    app::ProgramPaths paths;
    try {
        paths = app::currentProgramPaths();
    } catch (const std::exception& error) {
        return fail(std::string("cannot find the program's own folder: ") + error.what());
    }
    platform::endOnInterrupt();
    core::SystemUtcClock clock;
    registry::ClientList clientList{clock};
    settings::Config config{std::string(app::VERSION)};

    const app::CommandLine commandLine = app::parseCommandLine(argc, argv);
    // Without options there is nothing to run: the parser's texts go to their own streams, and its
    // exit status is used instead of the 1 of fail.
    if (!commandLine.options) {
        std::cout << commandLine.out << std::flush;
        std::cerr << commandLine.err << std::flush;
        return commandLine.exitStatus;
    }
    const app::Options& options = *commandLine.options;

    limits::ServerLimits limits;
    try {
        limits = limits::limitsForThisRun();
    } catch (const std::exception& error) {
        return fail(std::string("bad test limits: ") + error.what());
    }

    try {
        config.parseConfigFile(options.configPath);
    } catch (const std::exception& error) {
        return fail("cannot read the settings file " + options.configPath + ": " + error.what());
    }

    // The key leaves the environment once read: the programs this one starts (the browser
    // opener) do not inherit it.
    std::optional<access::OperatorGate> gate;
    // The gate can only be built inside the try but is needed after it, hence the optional. A
    // failure returns, so past this block it holds a value, which *gate below relies on.
    try {
        const std::string keptKey = access::keptKeyPath(options.configPath);
        const std::string tokens = access::keptTokensPath(options.configPath);
        gate.emplace(
            access::readKeySetting(std::getenv("MARVOLT_OPERATOR_KEY"), std::getenv("MARVOLT_OPERATOR_KEY_FILE"),
                                   keptKey, access::tokensKeyHashOrNone(tokens)),
            keptKey, limits, tokens);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    // Has to come after the read above: removing a variable can invalidate the pointer getenv gave
    // for it.
    platform::removeEnvironmentVariable("MARVOLT_OPERATOR_KEY");

    std::optional<unsigned short> oscPort;
    std::optional<access::OscKey> oscKey;
    try {
        oscPort = api::oscPortSetting(std::getenv("MARVOLT_OSC_PORT"));
        // The OSC key is read only when a port is set. Otherwise oscKey stays empty and
        // startServer gets a null pointer for it.
        if (oscPort) {
            oscKey.emplace(
                access::readOscKey(std::getenv("MARVOLT_OSC_KEY"), access::keptOscKeyPath(options.configPath)));
        }
    } catch (const api::OscSettingError& error) {
        return fail(error.what());
    } catch (const access::KeySettingError& error) {
        return fail(error.what());
    }
    // Done with OSC off too, so a key set without a port is not inherited either.
    platform::removeEnvironmentVariable("MARVOLT_OSC_KEY");

    // This store and the two after it start out with a writer that works on the calling thread;
    // startServer swaps it for one that writes off the loop. They are loaded here so that the
    // first connection already meets the kept records.
    access::DisplayIdentities identities(access::keptIdentitiesPath(options.configPath), limits.records,
                                         settings::writePrivateFile);
    identities.load();
    channel::TargetedCues cues(channel::keptCuesPath(options.configPath), limits.targets, settings::writePrivateFile);
    cues.load();
    channel::RunHistory history(channel::keptHistoryPath(options.configPath), limits.undoSteps,
                                settings::writePrivateFile);
    history.load();

    // Stays null with noGui, which tells startServer to run the loop on this thread.
    std::unique_ptr<app::LauncherWindow> window;
    if (options.noGui) {
        app::printNonGuiHints(options.portText);
        // The server may run for a long time after this, so the hints must not wait in a buffer.
        std::cout.flush();
        std::fflush(stdout);
    } else {
        try {
            window = app::createGui(options.portText, paths.basePath);
        } catch (const std::exception& error) {
            return fail(std::string("cannot show the launcher window: ") + error.what());
        }
    }

    platform::raiseOpenFileLimit();
    // An exception from a handler of the running loop arrives as LoopFailure, so a system_error
    // thrown while serving is not reported as a port that cannot be opened.
    try {
        app::startServer({config, clientList, clock, limits, paths.publicPath, resources::builtIn(), *gate,
                          oscKey ? &*oscKey : nullptr, &identities, &cues, &history},
                         options.port, oscPort, window.get());
    } catch (const api::OscSettingError& error) {
        return fail(error.what());
    } catch (const app::LoopFailure& error) {
        return fail(std::string("the server stopped: ") + error.what());
    } catch (const boost::system::system_error& error) {
        return fail("cannot listen on port " + std::to_string(options.port) + ": " + error.code().message());
    }
    return 0;
}
