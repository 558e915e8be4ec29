#include "marvolt/web/ChannelSocket.hpp"

#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/web/MessageFrames.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <exception>

namespace marvolt::web {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

constexpr unsigned char kCloseFrame = 0x88;

}  // namespace

ChannelSocket::ChannelSocket(asio::ip::tcp::socket socket, const limits::ServerLimits& limits,
                             std::shared_ptr<MessageFrames> frames)
    : socket_(std::move(socket)),
      queue_(limits.backlogBytes),
      frames_(std::move(frames)),
      closingTimer_(socket_.get_executor()),
      messageTimer_(socket_.get_executor()),
      limits_(limits)
{}

void ChannelSocket::startMessageClock()
{
    if (messageClockRunning_ || !socket_.is_open()) {
        return;
    }
    messageClockRunning_ = true;
    messageTimer_.expires_after(limits_.messageTime);
    // A wait that expired just before the clock stopped must not end the connection.
    messageTimer_.async_wait([this, keep = owner_.lock(), clock = ++messageClock_](const beast::error_code& error) {
        if (!error && messageClockRunning_ && clock == messageClock_) {
            closeNow();  // a message trickled in holds memory: too slow is hostile
        }
    });
}

void ChannelSocket::betweenMessages()
{
    if (messageClockRunning_) {
        messageClockRunning_ = false;
        messageTimer_.cancel();
    }
}

bool ChannelSocket::queueMessage(registry::EventName event, registry::SharedText text)
{
    if (closing_ || event.empty()) {
        return false;
    }
    return queue(event, std::move(text));
}

beast::error_code ChannelSocket::queueStreamBytes(std::string bytes)
{
    if (!socket_.is_open()) {
        return asio::error::not_connected;
    }
    // After the handshake the stream writes only control frames; once its close frame is
    // queued, nothing may follow it.
    const bool closeFrame = open_ && !bytes.empty() && static_cast<unsigned char>(bytes[0]) == kCloseFrame;
    if (!queue({}, std::make_shared<const std::string>(std::move(bytes)))) {
        return asio::error::no_buffer_space;
    }
    if (closeFrame) {
        closing_ = true;
    }
    return {};
}

bool ChannelSocket::queue(registry::EventName event, registry::SharedText bytes)
{
    if (!socket_.is_open()) {
        return false;
    }
    if (!queue_.push({event, std::move(bytes)})) {
        closeNow();
        return false;
    }
    writeNext();
    return socket_.is_open();
}

void ChannelSocket::closeNow()
{
    closing_ = true;
    endSocket(asio::socket_base::shutdown_both);
}

void ChannelSocket::closeAfterWrites()
{
    closing_ = true;
    if (!queue_.writing()) {
        shutDown();
        return;
    }
    closingTimer_.expires_after(limits_.closingTime);
    closingTimer_.async_wait([this, keep = owner_.lock()](const beast::error_code& error) {
        if (!error) {
            closeNow();
        }
    });
}

void ChannelSocket::writeNext()
{
    const std::size_t count = queue_.takeBatch(limits_.batchMessages, limits_.batchBytes);
    if (count == 0) {
        return;
    }
    batch_.clear();
    buffers_.clear();
    try {
        for (std::size_t i = 0; i < count; ++i) {
            const channel::OutgoingQueue::Message& message = queue_.inFlight(i);
            batch_.push_back(message.event.empty() ? message.text : frames_->frameFor(message.text, compressed_));
            buffers_.push_back(asio::buffer(*batch_.back()));
        }
    } catch (const std::exception&) {
        // Called from a write's completion or from another connection's broadcast: a message
        // that cannot be framed ends this connection, and nothing else.
        queue_.finishWrite();
        batch_.clear();
        closeNow();
        return;
    }
    const BufferView all{buffers_.data(), buffers_.data() + buffers_.size()};
    asio::async_write(socket_, all,
                      [this, keep = owner_.lock()](const beast::error_code& error, std::size_t) { onWritten(error); });
}

void ChannelSocket::onWritten(const beast::error_code& error)
{
    queue_.finishWrite();
    batch_.clear();
    if (error) {
        closeNow();
        return;
    }
    if (closing_ && queue_.empty()) {
        shutDown();
        return;
    }
    writeNext();
}

void ChannelSocket::shutDown()
{
    // The peer has our close frame; ending our side first lets it see the end of the stream.
    endSocket(asio::socket_base::shutdown_send);
}

void ChannelSocket::endSocket(asio::socket_base::shutdown_type how)
{
    closingTimer_.cancel();
    messageTimer_.cancel();
    if (!socket_.is_open()) {
        return;
    }
    beast::error_code ignored;
    socket_.shutdown(how, ignored);
    socket_.close(ignored);
}

}  // namespace marvolt::web
