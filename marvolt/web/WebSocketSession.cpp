#include "marvolt/web/WebSocketSession.hpp"

#include "marvolt/channel/Hub.hpp"
#include "marvolt/channel/MarvoltSocketHandler.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/web/CompressionOffer.hpp"
#include "marvolt/web/IncomingBudget.hpp"
#include "marvolt/web/MessageFrames.hpp"
#include "marvolt/web/Routes.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/option.hpp>

#include <exception>

namespace marvolt::web {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;

namespace {

/// Errors after which the peer is known to be gone, so the socket needs no closing of ours.
bool peerGone(const beast::error_code& error)
{
    return error == websocket::error::closed || error == asio::error::eof || error == asio::error::connection_reset ||
           error == asio::error::broken_pipe || error == asio::error::connection_aborted ||
           error == asio::error::operation_aborted || error == asio::error::not_connected ||
           error == beast::error::timeout;
}

/// Incoming messages are read in parts of this size, so that an unfinished one is seen.
constexpr std::size_t kReadPart = 64 * 1024;

/// Compression for every connection that asks for it. Our messages are deflated once for all
/// connections (see MessageFrames), each on its own and with the window every connection
/// accepts. The client's window can be limited only when its offer allows that; otherwise it
/// stays as the client wants it, since limiting it would mean no compression. An offer that
/// allows our window only less than ours gets no compression: deflate has no smaller window.
websocket::permessage_deflate compressionOptions(std::string_view offer)
{
    websocket::permessage_deflate options;
    const int serverWindowBits = offeredServerWindowBits(offer);
    const bool clientWindowChoice = offersClientWindowChoice(offer);
    options.server_enable = serverWindowBits == 0 || serverWindowBits >= MessageFrames::kWindowBits;
    options.server_no_context_takeover = true;
    options.server_max_window_bits = MessageFrames::kWindowBits;
    options.client_max_window_bits = clientWindowChoice ? 10 : 15;
    return options;
}

}  // namespace

WebSocketSession::WebSocketSession(asio::ip::tcp::socket socket, channel::Hub& hub,
                                   std::shared_ptr<MessageFrames> frames, std::shared_ptr<IncomingBudget> budget,
                                   std::string peerAddress, std::shared_ptr<const void> slot)
    : ws_(std::move(socket), hub.limits, std::move(frames)),
      hub_(hub),
      budget_(std::move(budget)),
      peerAddress_(std::move(peerAddress)),
      slot_(std::move(slot)),
      initTimer_(ws_.get_executor())
{}

WebSocketSession::~WebSocketSession()
{
    releaseUnfinished();
}

void WebSocketSession::run(beast::http::request<beast::http::string_body> request)
{
    request_ = std::move(request);
    // The page presents its token, an operator link's code or the key in the channel
    // address's query.
    presented_ = {queryValue(request_.target(), "key"), queryValue(request_.target(), "token"),
                  queryValue(request_.target(), "code")};
    ws_.next_layer().setOwner(weak_from_this());
    // Messages go out at once: no waiting for the peer's delayed acknowledgement.
    beast::error_code ignored;
    ws_.next_layer().next_layer().set_option(asio::ip::tcp::no_delay(true), ignored);
    const limits::ServerLimits& limits = hub_.limits;
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = limits.handshakeTime;
    timeouts.idle_timeout = limits.idleTime;
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.set_option(compressionOptions(request_[beast::http::field::sec_websocket_extensions]));
    // The answer names the extension only when compression was agreed.
    ws_.set_option(websocket::stream_base::decorator([this](websocket::response_type& response) {
        response.set("X-Content-Type-Options", "nosniff");
        compressed_ = response.count(beast::http::field::sec_websocket_extensions) > 0;
    }));
    // A ping or pong between messages: the bytes read so far made whole frames.
    ws_.control_callback([this](websocket::frame_type, beast::string_view) {
        if (held_ == 0 && buffer_.size() == 0) ws_.next_layer().betweenMessages();
    });
    ws_.read_message_max(limits.messageBytes);
    ws_.async_accept(request_, [self = shared_from_this()](const beast::error_code& error) { self->onAccept(error); });
}

void WebSocketSession::onAccept(const beast::error_code& error)
{
    request_ = {};
    access::Presented presented = std::move(presented_);
    presented_ = {};
    if (error) return;
    open_ = true;
    ws_.next_layer().markOpen(compressed_);
    try {
        handler_ = std::make_shared<channel::MarvoltSocketHandler>(hub_, weak_from_this(), peerAddress_);
        handler_->open();
        handler_->admit(std::move(presented));
    } catch (const std::exception&) {
        dropConnection();
    }
    // A connection that never says who it is holds a descriptor for nothing.
    initTimer_.expires_after(hub_.limits.initTime);
    initTimer_.async_wait([weak = weak_from_this()](const beast::error_code& waitError) {
        const std::shared_ptr<WebSocketSession> self = weak.lock();
        if (waitError || !self || !self->open_ || (self->handler_ && self->handler_->initialised())) return;
        self->dropConnection();
    });
    doRead();
}

void WebSocketSession::doRead()
{
    ws_.async_read_some(
        buffer_, kReadPart,
        [self = shared_from_this()](const beast::error_code& error, std::size_t bytes) { self->onRead(error, bytes); });
}

bool WebSocketSession::holdUnfinished()
{
    if (buffer_.size() <= held_) return true;
    if (!budget_->take(buffer_.size() - held_)) return false;
    held_ = buffer_.size();
    return true;
}

void WebSocketSession::releaseUnfinished()
{
    budget_->giveBack(held_);
    held_ = 0;
}

void WebSocketSession::onRead(const beast::error_code& error, std::size_t)
{
    if (error) {
        if (!peerGone(error)) dropConnection();
        finish();
        return;
    }
    if (!ws_.is_message_done()) {
        // Unfinished messages of all connections share one budget: past it, this one ends.
        if (!holdUnfinished()) {
            dropConnection();
            finish();
            return;
        }
        doRead();
        return;
    }
    releaseUnfinished();
    ws_.next_layer().betweenMessages();
    if (ws_.got_text()) {
        const std::string message = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        try {
            handler_->onMessage(message);
        } catch (const std::exception&) {
            // The handler ended at its failing step; the connection stays usable.
        }
    } else {
        buffer_.consume(buffer_.size());  // binary messages carry nothing for the channel
    }
    if (!open_) {
        finish();
        return;
    }
    doRead();
}

bool WebSocketSession::send(registry::EventName event, registry::SharedText text)
{
    if (!open_) return false;
    if (!ws_.next_layer().queueMessage(event, std::move(text))) {
        dropConnection();
        return false;
    }
    return true;
}

void WebSocketSession::dropConnection()
{
    open_ = false;
    // Closing the socket ends the pending read, whose handler then reports the close.
    ws_.next_layer().closeNow();
}

void WebSocketSession::finish()
{
    open_ = false;
    initTimer_.cancel();
    if (closeReported_ || !handler_) return;
    closeReported_ = true;
    try {
        handler_->onClose();
    } catch (const std::exception&) {
        // Nothing more to do for a connection that has ended.
    }
}

}  // namespace marvolt::web
