#include "marvolt/app/Server.hpp"

#include "marvolt/app/LauncherWindow.hpp"
#include "marvolt/app/RunLoop.hpp"
#include "marvolt/access/DisplayIdentities.hpp"
#include "marvolt/access/OperatorGate.hpp"
#include "marvolt/api/ActionParameters.hpp"
#include "marvolt/api/ControlActions.hpp"
#include "marvolt/api/ControlApi.hpp"
#include "marvolt/api/OscListener.hpp"
#include "marvolt/channel/Broadcasts.hpp"
#include "marvolt/channel/DisplayChoices.hpp"
#include "marvolt/channel/HostAddresses.hpp"
#include "marvolt/channel/Hub.hpp"
#include "marvolt/channel/RunHistory.hpp"
#include "marvolt/channel/SlowWork.hpp"
#include "marvolt/channel/TargetedCues.hpp"
#include "marvolt/channel/PeriodicTasks.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/settings/SettingsFile.hpp"
#include "marvolt/settings/SettingsWriter.hpp"
#include "marvolt/web/Application.hpp"
#include "marvolt/web/HostCheck.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace marvolt::app {

namespace asio = boost::asio;

namespace {

/// The host names that requests may name: this machine's, and those of MARVOLT_ALLOWED_HOSTS.
web::AllowedHosts allowedHosts()
{
    std::vector<std::string> names = web::machineHostNames();
    if (const char* listed = std::getenv("MARVOLT_ALLOWED_HOSTS")) {
        for (std::string& name : web::hostNamesOfList(listed)) names.push_back(std::move(name));
    }
    return web::AllowedHosts(std::move(names));
}

}  // namespace

void startServer(const ServerParts& parts, unsigned short port, std::optional<unsigned short> oscPort,
                 LauncherWindow* window)
{
    // One thread runs the loop: every handler, send and periodic task, so nothing is locked.
    // The settings file alone is written on a thread of its own.
    asio::io_context loop{1};
    const auto work = asio::make_work_guard(loop);
    settings::SettingsWriter writer{parts.config, loop, parts.limits.testSaveDelay};
    channel::Broadcasts broadcasts{loop, parts.limits.mergedBroadcastTime};
    channel::SlowWork slowWork{loop};
    // The pages' tokens and the displays' identities are written off the loop too, in the
    // order given; what is not written still counts until the next start.
    const auto writeOffTheLoop = [&slowWork](const std::string& path, std::string content) {
        slowWork.run([path, content = std::move(content)] { settings::writePrivateFile(path, content); },
                     [](std::exception_ptr) {});
    };
    parts.gate.writeTokensWith(writeOffTheLoop);
    if (parts.identities != nullptr) parts.identities->writeWith(writeOffTheLoop);
    if (parts.cues != nullptr) parts.cues->writeWith(writeOffTheLoop);
    if (parts.history != nullptr) parts.history->writeWith(writeOffTheLoop);
    channel::Hub hub{parts.config, parts.clientList,
                     parts.clock,  channel::recentHostAddresses(channel::getMyIpAddress, parts.limits.hostAddressAge),
                     writer,       broadcasts,
                     parts.limits, &parts.gate,
                     parts.oscKey, oscPort.value_or(0),
                     &slowWork,    parts.identities};
    hub.cues = parts.cues;
    hub.history = parts.history;
    // The pages' actions take the control API's path.
    hub.performAction = [&hub](std::string_view name, const boost::json::object& parameters, bool withinBudget) {
        const api::ActionResult result =
            api::performAction(hub, name, api::ActionParameters(parameters), nullptr, withinBudget);
        return result.status == 200 ? std::nullopt : std::optional<std::string>(result.error);
    };
    channel::keepChoicesOfEarlierDisplays(hub);
    web::Application app{loop, hub, parts.publicPath, parts.builtIn, allowedHosts()};
    api::ControlApi control{hub};
    app.serveApi([&control](const web::ApiRequest& request, web::ApiRespond respond) {
        return control.answer(request, respond);
    });
    app.listen(port);
    std::optional<api::OscListener> osc;
    if (oscPort) osc.emplace(loop, *oscPort, control, parts.limits, *parts.oscKey);
    channel::PeriodicTasks tasks{loop};
    tasks.startChannelTasks(hub);

    if (window == nullptr) {
        runLoop(loop);
        return;
    }

    // The only thing that crosses from the window's thread to the loop's.
    auto stopServing = [&] {
        asio::post(loop, [&] {
            app.stop();
            loop.stop();
        });
    };
    // A failure of the loop is reported once the window has gone: the window module offers no
    // way to close it from this thread.
    std::exception_ptr failure;
    std::thread eventLoop{[&] {
        try {
            runLoop(loop);
        } catch (const LoopFailure&) {
            failure = std::current_exception();
        }
    }};
    window->onCloseRequest([&] {
        window->destroy();
        stopServing();
    });
    window->run();
    // Also when the window went away by other means; stopping twice does no harm. The loop
    // stops promptly, and waiting for it keeps it from outliving what it serves.
    stopServing();
    eventLoop.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace marvolt::app
