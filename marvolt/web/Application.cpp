#include "marvolt/web/Application.hpp"

#include "marvolt/channel/Hub.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/web/ConnectionCount.hpp"
#include "marvolt/web/HttpSession.hpp"
#include "marvolt/web/IncomingBudget.hpp"
#include "marvolt/web/Listener.hpp"
#include "marvolt/web/MessageFrames.hpp"
#include "marvolt/web/Site.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <boost/beast/core/error.hpp>

#include <utility>
#include <vector>

namespace marvolt::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

struct Application::Impl {
    asio::io_context& loop;
    std::shared_ptr<const Site> site;
    std::vector<std::shared_ptr<Listener>> listeners;

    void accepted(tcp::socket socket)
    {
        beast::error_code error;
        const tcp::endpoint peer = socket.remote_endpoint(error);
        if (error) return;  // gone before it could be served
        std::string address = peer.address().to_string();
        ConnectionCount::Slot slot = site->connections->take(address);
        if (!slot) return;  // the socket closes here: its address has all the connections it may
        serveHttp(std::move(socket), site, std::move(address), std::move(slot));
    }

    /// Opens one listener; false when the machine lacks the address family.
    bool open(const tcp::endpoint& endpoint, bool optional)
    {
        try {
            // The callback holds a plain pointer to this Impl, which stays at one address because
            // Application keeps it on the heap.
            listeners.push_back(
                std::make_shared<Listener>(loop, endpoint, site->hub.limits.acceptRetryTime,
                                           [this](tcp::socket socket) { accepted(std::move(socket)); }));
            return true;
        } catch (const boost::system::system_error& error) {
            // A port already in use is not among these errors, so it throws even for the optional
            // IPv6 listener.
            const bool missingFamily = error.code() == asio::error::address_family_not_supported ||
                                       error.code() == boost::system::errc::address_not_available ||
                                       error.code() == boost::system::errc::protocol_not_supported;
            if (optional && missingFamily) return false;
            throw;
        }
    }
};

Application::Application(asio::io_context& loop, channel::Hub& hub, std::filesystem::path publicPath,
                         std::span<const resources::Resource> builtIn, AllowedHosts hosts)
    : impl_(std::make_unique<Impl>(
          Impl{loop,
               std::make_shared<const Site>(Site{hub,
                                                 std::move(publicPath),
                                                 builtIn,
                                                 std::make_shared<MessageFrames>(),
                                                 std::make_shared<IncomingBudget>(hub.limits.unfinishedBytes),
                                                 std::make_shared<ConnectionCount>(hub.limits.connectionsPerAddress),
                                                 std::move(hosts),
                                                 {}}),
               {}}))
{}

Application::~Application()
{
    stop();
}

void Application::listen(unsigned short port)
{
    // Separate IPv4 and IPv6-only listeners, so that IPv4 peers keep their dotted-quad text.
    impl_->open(tcp::endpoint(asio::ip::address_v4::any(), port), false);
    impl_->open(tcp::endpoint(asio::ip::address_v6::any(), port), true);
    // Starting comes last: if opening IPv6 throws, the IPv4 listener has not begun to accept.
    for (const auto& listener : impl_->listeners) listener->start();
}

void Application::serveApi(ApiHandler handler)
{
    // The copy shares the frames and the incoming budget with the old Site, so their state carries
    // over; connections accepted after the swap get the new handler.
    Site site = *impl_->site;
    site.api = std::move(handler);
    impl_->site = std::make_shared<const Site>(std::move(site));
}

void Application::stop()
{
    for (const auto& listener : impl_->listeners) listener->stop();
}

}  // namespace marvolt::web
