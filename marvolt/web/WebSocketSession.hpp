#pragma once

#include "marvolt/access/Admission.hpp"
#include "marvolt/registry/Connection.hpp"
#include "marvolt/web/ChannelSocket.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace marvolt::channel {
struct Hub;
class MarvoltSocketHandler;
}  // namespace marvolt::channel

namespace marvolt::web {

class IncomingBudget;
class MessageFrames;

/// One channel connection on the network side: the handshake, the reads that feed the
/// connection's handler, and the queued writes. Runs on the event-loop thread only.
class WebSocketSession final : public registry::MessageSink, public std::enable_shared_from_this<WebSocketSession> {
public:
    /// A session on socket, whose peer is peerAddress, for the handlers of hub (and within its
    /// limits); its messages are framed by frames, and its unfinished message draws on budget.
    WebSocketSession(boost::asio::ip::tcp::socket socket, channel::Hub& hub, std::shared_ptr<MessageFrames> frames,
                     std::shared_ptr<IncomingBudget> budget, std::string peerAddress,
                     std::shared_ptr<const void> slot = nullptr);
    ~WebSocketSession() override;

    /// Answers the upgrade request and, once accepted, opens the channel connection.
    void run(boost::beast::http::request<boost::beast::http::string_body> request);

    /// Queues one text message; false once the connection has ended or fell too far behind.
    bool send(registry::EventName event, registry::SharedText text) override;

private:
    void onAccept(const boost::beast::error_code& error);
    void doRead();
    void onRead(const boost::beast::error_code& error, std::size_t bytes);
    /// Takes what the unfinished message holds from the budget; false when it is spent.
    bool holdUnfinished();
    void releaseUnfinished();
    void dropConnection();
    void finish();

    boost::beast::websocket::stream<ChannelSocket> ws_;
    boost::beast::flat_buffer buffer_;
    boost::beast::http::request<boost::beast::http::string_body> request_;
    channel::Hub& hub_;
    std::shared_ptr<IncomingBudget> budget_;
    std::size_t held_ = 0;  // bytes taken from the budget for the unfinished message
    std::string peerAddress_;
    std::shared_ptr<const void> slot_;     // counts this connection for its address
    boost::asio::steady_timer initTimer_;  // ends a connection that sends no init in time
    access::Presented presented_;          // what the handshake presented to be an operator's, until used
    std::shared_ptr<channel::MarvoltSocketHandler> handler_;
    bool compressed_ = false;
    bool open_ = false;
    bool closeReported_ = false;
};

}  // namespace marvolt::web
