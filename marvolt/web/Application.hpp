#pragma once

#include "marvolt/web/ApiHook.hpp"
#include "marvolt/resources/Resources.hpp"
#include "marvolt/web/HostCheck.hpp"

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <span>

namespace marvolt::channel {
struct Hub;
}

namespace marvolt::web {

/// The HTTP application: the page, the scripts, the images and the channel at /marvolt,
/// served on one port for HTTP and WebSocket alike.
class Application {
public:
    /// Serves the files of builtIn (those named "public/...") or, when it is empty, the files
    /// of publicPath, and hands channel connections to hub's handlers, within hub's limits, to
    /// requests whose Host header hosts allows.
    Application(boost::asio::io_context& loop, channel::Hub& hub, std::filesystem::path publicPath,
                std::span<const resources::Resource> builtIn, AllowedHosts hosts);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// Opens the listener on port on every interface: IPv4, and IPv6-only where the machine
    /// has IPv6. Throws boost::system::system_error when the port cannot be opened.
    void listen(unsigned short port);
    /// Hands requests under /api/ that no route takes to handler; call before listen.
    void serveApi(ApiHandler handler);
    /// Stops accepting connections; open connections stay.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace marvolt::web
