#include "marvolt/web/WebSocketSession.hpp"

#include "marvolt/web/IncomingBudget.hpp"
#include "marvolt/web/MessageFrames.hpp"
#include "tests/channel/ChannelTestSupport.hpp"

#include "SharedText.hpp"

#include <boost/asio/connect.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <sys/socket.h>

namespace marvolt::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace json = boost::json;
using asio::ip::tcp;
using namespace std::chrono_literals;
using testing::shared;

/// A page's end of one channel connection, driven from a thread of its own with blocking
/// calls while the test runs the server's loop.
class Peer {
public:
    explicit Peer(unsigned short port) : ws_(context_)
    {
        ws_.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    }

    void handshake() { ws_.handshake("127.0.0.1", "/marvolt"); }
    void sendText(const std::string& text)
    {
        ws_.text(true);
        ws_.write(asio::buffer(text));
    }
    void sendBinary(const std::string& bytes)
    {
        ws_.binary(true);
        ws_.write(asio::buffer(bytes));
    }
    /// The first part of a message whose end never comes.
    void sendUnfinished(const std::string& part)
    {
        ws_.text(true);
        ws_.write_some(false, asio::buffer(part));
    }
    /// The next message, or the error that ended the connection.
    beast::error_code read(std::string& text)
    {
        beast::flat_buffer buffer;
        beast::error_code error;
        ws_.read(buffer, error);
        text = beast::buffers_to_string(buffer.data());
        return error;
    }
    /// Sends "init" as a page does; gives the server's first answer.
    std::string registerAsDisplay()
    {
        sendText(R"({"event":"init","data":{"id":null}})");
        std::string answer;
        if (const beast::error_code error = read(answer)) throw beast::system_error(error);
        return answer;
    }
    /// Reads until the server ends the connection.
    void readUntilEnded()
    {
        std::string text;
        while (!read(text)) {
        }
    }
    void close() { ws_.close(websocket::close_code::normal); }
    int nativeSocket() { return ws_.next_layer().native_handle(); }

private:
    asio::io_context context_;
    websocket::stream<tcp::socket> ws_;
};

class WebSocketSessionTest : public channel::testing::ChannelTest {
protected:
    /// Starts the peer on a thread of its own (its handshake, then peerPart), then accepts its
    /// connection and its upgrade request and starts a session for them, as the HTTP side does.
    void start(std::function<void(Peer&)> peerPart, std::size_t unfinishedBytes = 64 * 1024)
    {
        tcp::acceptor acceptor(loop, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        peerDone = false;
        peerThread = std::thread([this, port = acceptor.local_endpoint().port(), peerPart = std::move(peerPart)] {
            try {
                Peer peer(port);
                peerSocket = peer.nativeSocket();
                peer.handshake();
                peerPart(peer);
            } catch (const std::exception& error) {
                peerFailure = error.what();
            }
            peerDone = true;
        });
        tcp::socket socket(loop);
        acceptor.accept(socket);
        beast::flat_buffer buffer;
        beast::http::request<beast::http::string_body> request;
        beast::http::read(socket, buffer, request);
        ASSERT_EQ(buffer.size(), 0u);
        budget = std::make_shared<IncomingBudget>(unfinishedBytes);
        session = std::make_shared<WebSocketSession>(std::move(socket), hub, std::make_shared<MessageFrames>(), budget,
                                                     "127.0.0.1");
        session->run(std::move(request));
    }

    /// Runs the server's loop until done() holds or a few seconds have passed.
    bool runUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop.run_one_for(10ms);
        }
        return true;
    }

    void finishPeer()
    {
        if (!runUntil([this] { return peerDone.load(); })) {
            ADD_FAILURE() << "the peer still waits for the server";
            ::shutdown(peerSocket, SHUT_RDWR);  // ends its blocking call
        }
        peerThread.join();
        EXPECT_EQ(peerFailure, "");
    }

    void TearDown() override
    {
        if (peerThread.joinable()) finishPeer();
    }

    /// Runs the loop until the only display's record is marked disconnected.
    bool recordDisconnected()
    {
        return runUntil([&] { return onlyRecord() != nullptr && onlyRecord()->disconnected.has_value(); });
    }

    /// The record of the only display, or null.
    registry::Client* onlyRecord() const
    {
        return clientList.clients.size() == 1 ? clientList.clients.front().get() : nullptr;
    }

    std::thread peerThread;
    std::atomic<bool> peerDone{false};
    std::atomic<int> peerSocket{-1};
    std::string peerFailure;
    std::shared_ptr<IncomingBudget> budget;
    std::shared_ptr<WebSocketSession> session;
};

TEST_F(WebSocketSessionTest, AMessageReachesTheHandlerAndItsAnswerReachesThePeer)
{
    std::string answer;
    start([&](Peer& peer) {
        answer = peer.registerAsDisplay();
        peer.close();
    });
    finishPeer();
    ASSERT_NE(onlyRecord(), nullptr);
    const json::object envelope = json::parse(answer).as_object();
    EXPECT_TRUE(envelope.at("event").is_string());
    EXPECT_TRUE(envelope.contains("data"));
}

// Whichever side ends the connection, the handler hears of it once: the display's record is
// marked disconnected, and nothing more is written.
TEST_F(WebSocketSessionTest, ThePeersCloseIsReportedAndLaterSendsAreRefused)
{
    std::atomic<bool> registered{false};
    start([&](Peer& peer) {
        peer.registerAsDisplay();
        registered = true;
        peer.close();
    });
    ASSERT_TRUE(runUntil([&] { return registered.load(); }));
    finishPeer();
    ASSERT_TRUE(recordDisconnected());
    EXPECT_FALSE(session->send("message", shared(R"({"event":"message","data":1})")));
}

// A binary message carries nothing for the channel: it is dropped and the connection goes on.
TEST_F(WebSocketSessionTest, ABinaryMessageIsIgnoredAndTheConnectionGoesOn)
{
    start([&](Peer& peer) {
        peer.sendBinary(R"({"event":"init","data":{"id":null}})");
        peer.registerAsDisplay();
        peer.close();
    });
    finishPeer();
    EXPECT_EQ(clientList.clients.size(), 1u);
}

// The unfinished messages of all connections share one budget: a message that would hold more
// ends its connection, and what it held is given back.
TEST_F(WebSocketSessionTest, AnUnfinishedMessagePastTheBudgetEndsItsConnection)
{
    constexpr std::size_t kBudget = 16 * 1024;
    start(
        [&](Peer& peer) {
            peer.registerAsDisplay();
            peer.sendUnfinished(std::string(kBudget + 1024, 'x'));
            peer.readUntilEnded();
        },
        kBudget);
    finishPeer();
    ASSERT_TRUE(recordDisconnected());
    session.reset();
    ASSERT_TRUE(runUntil([&] { return loop.poll() == 0; }));
    EXPECT_TRUE(budget->take(kBudget)) << "the ended connection still holds part of the budget";
}

// A page that reads nothing while messages pile up for it is cut off at the backlog bound:
// the send that finds it full fails, the record is marked disconnected, and the queue is gone.
TEST_F(WebSocketSessionTest, APeerThatFallsTooFarBehindIsCutOff)
{
    limits.backlogBytes = 64 * 1024;
    std::atomic<bool> registered{false};
    start([&](Peer& peer) {
        peer.registerAsDisplay();
        registered = true;
        peer.readUntilEnded();
    });
    ASSERT_TRUE(runUntil([&] { return registered.load(); }));
    const auto big = shared(R"({"event":"message","data":")" + std::string(16 * 1024, 'x') + R"("})");
    int accepted = 0;
    while (session->send("message", big)) {
        ASSERT_LT(++accepted, 100) << "the backlog bound never cut the connection off";
    }
    EXPECT_FALSE(session->send("message", big));
    finishPeer();
    ASSERT_TRUE(recordDisconnected());
}

}  // namespace
}  // namespace marvolt::web
