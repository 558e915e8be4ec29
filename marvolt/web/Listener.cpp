/*
 * Keeps one accept pending at a time: a success passes the socket to the callback and accepts
 * again, a failure goes through the retry timer first. Pending operations hold a shared pointer to
 * the listener, so it must be owned by a shared_ptr before start(), and stop() is what ends the
 * cycle.
 */
#include "marvolt/web/Listener.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/socket_base.hpp>

#include <chrono>

namespace marvolt::web {

namespace asio = boost::asio;
using asio::ip::tcp;

Listener::Listener(asio::io_context& loop, const tcp::endpoint& endpoint, std::chrono::milliseconds retryTime,
                   Accepted onAccepted)
    : acceptor_(loop), retryTimer_(loop), retryTime_(retryTime), onAccepted_(std::move(onAccepted))
{
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    // Set before bind(), so that a separate IPv4 listener can use the same port.
    if (endpoint.address().is_v6()) acceptor_.set_option(asio::ip::v6_only(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
}

void Listener::start()
{
    doAccept();
}

void Listener::stop()
{
    // Closing and cancelling are not enough: a handler already queued with success still runs, and
    // this flag keeps it from accepting again.
    stopped_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retryTimer_.cancel();
}

void Listener::doAccept()
{
    acceptor_.async_accept([self = shared_from_this()](const boost::system::error_code& error, tcp::socket socket) {
        self->onAccept(error, std::move(socket));
    });
}

void Listener::onAccept(const boost::system::error_code& error, tcp::socket socket)
{
    if (stopped_) return;
    if (error) {
        // Out of descriptors and the like: pause briefly instead of spinning on the error.
        retryTimer_.expires_after(retryTime_);
        retryTimer_.async_wait([self = shared_from_this()](const boost::system::error_code& waitError) {
            if (!waitError && !self->stopped_) self->doAccept();
        });
        return;
    }
    onAccepted_(std::move(socket));
    doAccept();
}

}  // namespace marvolt::web
