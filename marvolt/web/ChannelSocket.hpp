#pragma once

#include "marvolt/channel/OutgoingQueue.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marvolt::limits {
struct ServerLimits;
}

namespace marvolt::web {

class MessageFrames;

/// The TCP side of one channel connection, as the WebSocket stream's lower layer. Reads pass
/// straight through. Every write (the handshake's answer, the stream's own control frames and
/// the channel messages queued with queueMessage) goes through one bounded queue and one write
/// loop, so frames never interleave; a message is framed only when it is written, by frames,
/// which shares the bytes among the sockets.
class ChannelSocket {
public:
    using executor_type = boost::asio::ip::tcp::socket::executor_type;

    /// A socket whose backlog, batches, closing time and message time follow limits.
    ChannelSocket(boost::asio::ip::tcp::socket socket, const limits::ServerLimits& limits,
                  std::shared_ptr<MessageFrames> frames);

    /// Whose lifetime the pending writes hold on to (the session that owns this socket).
    void setOwner(std::weak_ptr<void> owner) { owner_ = std::move(owner); }
    /// The handshake is over: from now on every write by the stream is a control frame, and
    /// messages are deflated when compressed is set.
    void markOpen(bool compressed)
    {
        open_ = true;
        compressed_ = compressed;
    }

    /// Queues the text of one message of event; false when the connection is closing, closed,
    /// has fallen too far behind or cannot frame its messages (the socket is then closed).
    bool queueMessage(registry::EventName event, registry::SharedText text);
    /// Closes the socket at once; queued frames are dropped.
    void closeNow();
    /// No message is under way: the bytes read so far made whole frames. The message clock,
    /// which starts with the next bytes read, stops.
    void betweenMessages();
    /// Once the queued frames are out, ends the connection; no frame is queued after this.
    void closeAfterWrites();

    executor_type get_executor() { return socket_.get_executor(); }
    boost::asio::ip::tcp::socket& next_layer() { return socket_; }

    /// Reads as the socket does; bytes that arrive between messages start the message clock:
    /// a message not finished within its time ends the connection.
    template <class MutableBuffers, class ReadToken>
    auto async_read_some(const MutableBuffers& buffers, ReadToken&& token)
    {
        return boost::asio::async_initiate<ReadToken, void(boost::beast::error_code, std::size_t)>(
            [this](auto handler, const MutableBuffers& into) {
                socket_.async_read_some(into, [this, handler = std::move(handler)](
                                                  const boost::beast::error_code& error, std::size_t bytes) mutable {
                    if (error) {
                        betweenMessages();  // no message will finish on this socket
                    } else if (bytes > 0) {
                        startMessageClock();
                    }
                    std::move(handler)(error, bytes);
                });
            },
            token, buffers);
    }

    /// Takes the whole of buffers into the queue and completes with its size.
    template <class ConstBuffers, class WriteToken>
    auto async_write_some(const ConstBuffers& buffers, WriteToken&& token)
    {
        return boost::asio::async_initiate<WriteToken, void(boost::beast::error_code, std::size_t)>(
            [this](auto handler, const ConstBuffers& bytes) {
                const std::size_t size = boost::asio::buffer_size(bytes);
                boost::beast::error_code error = queueStreamBytes(boost::beast::buffers_to_string(bytes));
                boost::asio::post(get_executor(),
                                  boost::beast::bind_front_handler(std::move(handler), error, error ? 0 : size));
            },
            token, buffers);
    }

private:
    /// The buffers of the batch in flight, without copying them for the write.
    struct BufferView {
        const boost::asio::const_buffer* first;
        const boost::asio::const_buffer* last;
        const boost::asio::const_buffer* begin() const { return first; }
        const boost::asio::const_buffer* end() const { return last; }
    };

    boost::beast::error_code queueStreamBytes(std::string bytes);
    void startMessageClock();
    bool queue(registry::EventName event, registry::SharedText bytes);
    void writeNext();
    void onWritten(const boost::beast::error_code& error);
    void shutDown();
    void endSocket(boost::asio::socket_base::shutdown_type how);

    boost::asio::ip::tcp::socket socket_;
    // Messages with an event are channel texts still to be framed; without one, the stream's
    // own bytes, written as they are.
    channel::OutgoingQueue queue_;
    std::shared_ptr<MessageFrames> frames_;
    std::vector<registry::SharedText> batch_;
    std::vector<boost::asio::const_buffer> buffers_;
    boost::asio::steady_timer closingTimer_;
    boost::asio::steady_timer messageTimer_;
    std::weak_ptr<void> owner_;
    const limits::ServerLimits& limits_;
    bool messageClockRunning_ = false;
    unsigned messageClock_ = 0;  // which start of the clock a wait belongs to
    bool open_ = false;
    bool compressed_ = false;
    bool closing_ = false;
};

/// Ends the connection once the stream's close frame has been written; called by the stream
/// after a close handshake or a protocol failure.
template <class TeardownHandler>
void async_teardown(boost::beast::role_type, ChannelSocket& socket, TeardownHandler&& handler)
{
    socket.closeAfterWrites();
    boost::asio::post(socket.get_executor(), boost::beast::bind_front_handler(std::forward<TeardownHandler>(handler),
                                                                              boost::beast::error_code{}));
}

}  // namespace marvolt::web
