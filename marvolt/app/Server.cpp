#include "marvolt/app/Server.hpp"

#include "marvolt/app/LauncherWindow.hpp"
#include "marvolt/api/ControlApi.hpp"
#include "marvolt/api/OscListener.hpp"
#include "marvolt/channel/PeriodicTasks.hpp"
#include "marvolt/web/Application.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <optional>
#include <thread>

namespace marvolt::app {

namespace asio = boost::asio;

void startServer(channel::Hub& hub, const std::filesystem::path& publicPath, unsigned short port,
                 std::optional<unsigned short> oscPort, LauncherWindow* window) {
    // One thread runs the loop: every handler, send and periodic task, so nothing is locked.
    asio::io_context loop{1};
    const auto work = asio::make_work_guard(loop);
    web::Application app{loop, hub, publicPath};
    api::ControlApi control{hub};
    app.serveApi([&control](const web::ApiRequest& request) { return control.answer(request); });
    app.listen(port);
    std::optional<api::OscListener> osc;
    if (oscPort) osc.emplace(loop, *oscPort, control);
    channel::PeriodicTasks tasks{loop};
    tasks.startChannelTasks(hub);

    if (window == nullptr) {
        loop.run();
        return;
    }

    // The only thing that crosses from the window's thread to the loop's.
    auto stopServing = [&] {
        asio::post(loop, [&] {
            app.stop();
            loop.stop();
        });
    };
    std::thread eventLoop{[&] { loop.run(); }};
    window->onCloseRequest([&] {
        window->destroy();
        stopServing();
    });
    window->run();
    // Also when the window went away by other means; stopping twice does no harm. The loop
    // stops promptly, and waiting for it keeps it from outliving what it serves.
    stopServing();
    eventLoop.join();
}

}  // namespace marvolt::app
