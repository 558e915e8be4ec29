#include "marvolt/web/ChannelSocket.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/write.hpp>

#include <chrono>

namespace marvolt::web {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// One write takes up to this much of the queue.
constexpr std::size_t kBatchMessages = 64;
constexpr std::size_t kBatchBytes = 256 * 1024;
// A peer that does not take the last frames within this time is cut off.
constexpr std::chrono::seconds kClosingTime{5};

constexpr unsigned char kCloseFrame = 0x88;

}  // namespace

ChannelSocket::ChannelSocket(asio::ip::tcp::socket socket, std::size_t maxBacklogBytes)
    : stream_(std::move(socket)), queue_(maxBacklogBytes), closingTimer_(stream_.get_executor())
{
}

bool ChannelSocket::queueFrame(std::string_view event, registry::SharedText frame)
{
    if (closing_) {
        return false;
    }
    return queue(event, std::move(frame));
}

beast::error_code ChannelSocket::queueStreamBytes(std::string bytes)
{
    if (!stream_.socket().is_open()) {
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

bool ChannelSocket::queue(std::string_view event, registry::SharedText bytes)
{
    if (!stream_.socket().is_open()) {
        return false;
    }
    if (!queue_.push({event, std::move(bytes)})) {
        closeNow();
        return false;
    }
    writeNext();
    return true;
}

void ChannelSocket::closeNow()
{
    closing_ = true;
    closingTimer_.cancel();
    if (!stream_.socket().is_open()) {
        return;
    }
    beast::error_code ignored;
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    stream_.close();
}

void ChannelSocket::closeAfterWrites()
{
    closing_ = true;
    if (!queue_.writing()) {
        shutDown();
        return;
    }
    closingTimer_.expires_after(kClosingTime);
    closingTimer_.async_wait([this, keep = owner_.lock()](const beast::error_code& error) {
        if (!error) {
            closeNow();
        }
    });
}

void ChannelSocket::writeNext()
{
    const std::size_t count = queue_.takeBatch(kBatchMessages, kBatchBytes);
    if (count == 0) {
        return;
    }
    batch_.clear();
    for (std::size_t i = 0; i < count; ++i) {
        batch_.push_back(asio::buffer(*queue_.inFlight(i).text));
    }
    asio::async_write(stream_, batch_, [this, keep = owner_.lock()](const beast::error_code& error, std::size_t) {
        onWritten(error);
    });
}

void ChannelSocket::onWritten(const beast::error_code& error)
{
    queue_.finishWrite();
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
    closingTimer_.cancel();
    if (!stream_.socket().is_open()) {
        return;
    }
    beast::error_code ignored;
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    stream_.close();
}

}  // namespace marvolt::web
