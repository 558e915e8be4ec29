#include "marvolt/web/ChannelSocket.hpp"

#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/web/MessageFrames.hpp"

#include "SharedText.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace marvolt::web {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

using testing::shared;

std::string plainFrame(const std::string& text)
{
    return textFrameHeader(text.size(), false) + text;
}

/// Frames the first messages as usual, then fails as a broken deflater would.
class FailingFrames : public MessageFrames {
public:
    explicit FailingFrames(int goodFrames) : goodFrames_(goodFrames) {}

    registry::SharedText frameFor(const registry::SharedText& text, bool compressed) override
    {
        if (goodFrames_-- <= 0) {
            throw std::runtime_error("deflate failed");
        }
        return MessageFrames::frameFor(text, compressed);
    }

private:
    int goodFrames_;
};

/// A loopback connection: the server's end for a ChannelSocket, the peer's end to read from.
struct Connection {
    tcp::socket server;
    tcp::socket peer;

    explicit Connection(asio::io_context& loop) : server(loop), peer(loop)
    {
        tcp::acceptor acceptor(loop, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        peer.connect(acceptor.local_endpoint());
        acceptor.accept(server);
    }

    /// Everything the peer got until the server's end closed.
    std::string readToEnd()
    {
        std::string bytes;
        boost::system::error_code error;
        asio::read(peer, asio::dynamic_buffer(bytes), error);
        EXPECT_EQ(error, asio::error::eof);
        return bytes;
    }
};

// A message that cannot be framed ends its own connection, whether it fails while being queued
// (inside another connection's broadcast) or in the completion of the write before it; the
// loop runs on, and a connection beside it is served.
TEST(ChannelSocket, AFramingFailureEndsOnlyItsConnection)
{
    struct Case {
        const char* name;
        int goodFrames;
        bool secondQueued;  // what queueMessage says of the second message
        std::string delivered;
    };
    const std::string first = R"({"event":"message","data":"one"})";
    const std::string second = R"({"event":"message","data":"two"})";
    const Case cases[] = {
        {"while queued", 0, false, ""},
        {"in a write's completion", 1, true, plainFrame(first)},
    };
    const limits::ServerLimits limits;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asio::io_context loop;
        Connection failing(loop);
        Connection healthy(loop);
        ChannelSocket failingSocket(std::move(failing.server), limits, std::make_shared<FailingFrames>(c.goodFrames));
        ChannelSocket healthySocket(std::move(healthy.server), limits, std::make_shared<MessageFrames>());
        failingSocket.markOpen(false);
        healthySocket.markOpen(false);

        failingSocket.queueMessage("message", shared(first));
        EXPECT_EQ(failingSocket.queueMessage("message", shared(second)), c.secondQueued);
        EXPECT_TRUE(healthySocket.queueMessage("message", shared(first)));
        EXPECT_NO_THROW(loop.run());

        EXPECT_EQ(failing.readToEnd(), c.delivered);
        EXPECT_FALSE(failingSocket.queueMessage("message", shared(second)));
        std::string got(plainFrame(first).size(), '\0');
        asio::read(healthy.peer, asio::buffer(got));
        EXPECT_EQ(got, plainFrame(first));
        EXPECT_TRUE(healthySocket.queueMessage("message", shared(second)));
    }
}

// The stream's close frame is the last thing written: messages queued before it go out first,
// none is taken after it, and the teardown ends the connection once the queue is written.
TEST(ChannelSocket, TheCloseFrameIsWrittenLastAndTheTeardownEndsTheConnection)
{
    const limits::ServerLimits limits;
    asio::io_context loop;
    Connection connection(loop);
    ChannelSocket socket(std::move(connection.server), limits, std::make_shared<MessageFrames>());
    socket.markOpen(false);
    const std::string message = R"({"event":"message","data":"bye"})";
    const std::string closeFrame("\x88\x02\x03\xe8", 4);  // 1000, normal closure

    ASSERT_TRUE(socket.queueMessage("message", shared(message)));
    bool written = false;
    socket.async_write_some(asio::buffer(closeFrame), [&](const boost::system::error_code& error, std::size_t size) {
        EXPECT_FALSE(error);
        EXPECT_EQ(size, closeFrame.size());
        written = true;
    });
    EXPECT_FALSE(socket.queueMessage("message", shared(message))) << "nothing after the close frame";
    bool tornDown = false;
    async_teardown(boost::beast::role_type::server, socket, [&](const boost::system::error_code& error) {
        EXPECT_FALSE(error);
        tornDown = true;
    });
    loop.run();

    EXPECT_TRUE(written);
    EXPECT_TRUE(tornDown);
    EXPECT_EQ(connection.readToEnd(), plainFrame(message) + closeFrame);
}

// A reader that does not keep up is cut off once its backlog reaches the bound, and the socket
// refuses everything from then on; a reader whose backlog stays under it is never cut off.
TEST(ChannelSocket, ABacklogPastItsBoundEndsTheConnection)
{
    struct Case {
        const char* name;
        std::size_t messages;
        bool cutOff;
    };
    const Case cases[] = {{"under the bound", 3, false}, {"past the bound", 40, true}};
    limits::ServerLimits limits;
    limits.backlogBytes = 1000;
    limits.batchMessages = 1;
    const std::string message(100, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asio::io_context loop;
        Connection connection(loop);
        ChannelSocket socket(std::move(connection.server), limits, std::make_shared<MessageFrames>());
        socket.markOpen(false);

        // Nothing runs the loop while they are queued: the peer has read nothing.
        std::size_t accepted = 0;
        for (std::size_t i = 0; i < c.messages; ++i) {
            accepted += socket.queueMessage("message", shared(message)) ? 1 : 0;
        }
        EXPECT_EQ(accepted < c.messages, c.cutOff);
        EXPECT_EQ(socket.queueMessage("message", shared(message)), !c.cutOff);
        if (c.cutOff) {
            loop.run();
            EXPECT_LT(connection.readToEnd().size(), c.messages * plainFrame(message).size());
        }
    }
}

}  // namespace
}  // namespace marvolt::web
