#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace marvolt::web {

/// Accepts connections on one endpoint and hands each socket on.
class Listener : public std::enable_shared_from_this<Listener> {
public:
    using Accepted = std::function<void(boost::asio::ip::tcp::socket)>;

    /// Opens, binds and listens at once (address reuse on, IPv6 sockets IPv6-only).
    /// Throws boost::system::system_error when the endpoint cannot be opened.
    /// After a failed accept it waits retryTime before accepting again.
    Listener(boost::asio::io_context& loop, const boost::asio::ip::tcp::endpoint& endpoint,
             std::chrono::milliseconds retryTime, Accepted onAccepted);

    /// Starts accepting.
    void start();
    /// Stops accepting; sockets already handed on are not touched.
    void stop();

private:
    void doAccept();
    void onAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket);

    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retryTimer_;
    std::chrono::milliseconds retryTime_;
    Accepted onAccepted_;
    bool stopped_ = false;
};

}  // namespace marvolt::web
