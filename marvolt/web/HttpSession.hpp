#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>

namespace marvolt::web {

struct Site;

/// Serves one accepted connection from peerAddress: HTTP requests one after another, until the
/// client leaves, a request asks to close, or the channel takes the socket over. The
/// connection, and the channel connection it may become, hold slot until they end.
void serveHttp(boost::asio::ip::tcp::socket socket, std::shared_ptr<const Site> site, std::string peerAddress,
               std::shared_ptr<const void> slot);

}  // namespace marvolt::web
