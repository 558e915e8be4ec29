/*
 * Runs the request loop of one connection: doRead reads a whole request, onRead passes it to
 * serve, and onWrite starts the next read or closes. serve checks the host first, then picks
 * between the channel, the API hook and the ordinary answers. At most one read or write is pending
 * at a time, and its handler holds the session through shared_from_this. When a step returns
 * without starting another, the session is destroyed, and the socket and slot go with it unless
 * the channel has taken them.
 */
#include "marvolt/web/HttpSession.hpp"

#include "marvolt/channel/Hub.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/web/OriginCheck.hpp"
#include "marvolt/web/RequestHandler.hpp"
#include "marvolt/web/Routes.hpp"
#include "marvolt/web/Site.hpp"
#include "marvolt/web/WebSocketSession.hpp"

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <exception>
#include <optional>
#include <utility>

namespace marvolt::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

/// One HTTP connection: requests one after another, until the client leaves, a request
/// asks to close, or the channel takes the socket over.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, std::shared_ptr<const Site> site, std::string peerAddress,
                std::shared_ptr<const void> slot)
        : stream_(std::move(socket)),
          site_(std::move(site)),
          peerAddress_(std::move(peerAddress)),
          slot_(std::move(slot))
    {}

    void run() { doRead(); }

private:
    /// Read errors after which there is nobody left to answer.
    static bool peerGone(const beast::error_code& error)
    {
        return error == http::error::end_of_stream || error == asio::error::eof ||
               error == asio::error::connection_reset || error == asio::error::connection_aborted ||
               error == asio::error::operation_aborted || error == beast::error::timeout;
    }

    const limits::ServerLimits& limits() const { return site_->hub.limits; }

    void doRead()
    {
        // A parser reads a single message, so each request gets a fresh one, with its limits set
        // before reading. buffer_ stays, because it may already hold the start of the next
        // request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits().requestHeaderBytes));
        parser_->body_limit(limits().requestBodyBytes);
        // One deadline covers the whole read, including the idle wait for a kept-alive client's
        // next request; when it passes, the read fails with a timeout and the connection ends.
        stream_.expires_after(limits().requestTime);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](const beast::error_code& error, std::size_t) { self->onRead(error); });
    }

    void onRead(const beast::error_code& error)
    {
        // The client closed its side with no request begun, so this side ends its sending too; the
        // other peerGone errors just drop the session.
        if (error == http::error::end_of_stream) return doClose();
        if (error && peerGone(error)) return;
        if (error) return refuseRequest(error);
        try {
            serve(parser_->get());
        } catch (const std::exception&) {
            // A request that fails to be answered ends this connection, and nothing else.
            beast::error_code ignored;
            stream_.socket().close(ignored);
        }
    }

    /// Answers one request that was read whole, or hands the socket to the channel.
    void serve(Request& request)
    {
        const Route route = matchRoute(pathOfTarget(request.target())).route;
        // Before any route: a name that is not ours means a page of another site that had its
        // name pointed here (DNS rebinding).
        if (!site_->hosts.allows(request[http::field::host])) {
            return write(textAnswer(request, http::status::misdirected_request, route == Route::Page ? kPage : kPlain),
                         request.keep_alive());
        }
        if (route == Route::Channel && beast::websocket::is_upgrade(request)) {
            return upgrade();
        }
        if (isApiRequest(*site_, request)) {
            // Kept until the answer, which may come after a slow check of the key.
            const auto held = std::make_shared<const Request>(parser_->release());
            // Read from held, since release has moved the message out of the parser and request no
            // longer has its contents.
            const bool keepAlive = held->keep_alive();
            const bool served = answerApi(*site_, held, peerAddress_,
                                          [self = shared_from_this(), keepAlive](http::message_generator message) {
                                              self->write(std::move(message), keepAlive);
                                          });
            // False means the hook did not take the request, so the ordinary answer is written
            // here. Just one of the two writes may happen, as each leads to the next read or the
            // close.
            if (!served) write(answer(*site_, *held), keepAlive);
            return;
        }
        write(answer(*site_, request), request.keep_alive());
    }

    void upgrade()
    {
        Request request = parser_->release();
        const auto origin = request.find(http::field::origin);
        // The views point into request, which is therefore moved on only after the check. A
        // missing header becomes nullopt, which differs from an empty one: sameOriginHandshake
        // accepts the first and refuses the second.
        const std::optional<std::string_view> originText =
            origin == request.end() ? std::nullopt : std::optional<std::string_view>(origin->value());
        if (!sameOriginHandshake(originText, request[http::field::host])) {
            return write(textAnswer(request, http::status::forbidden), request.keep_alive());
        }
        // The deadline set for reading the request must not cut off a channel that stays open.
        stream_.expires_never();
        // The slot moves along, so the connection stays counted without being counted twice.
        std::make_shared<WebSocketSession>(stream_.release_socket(), site_->hub, site_->frames, site_->incoming,
                                           peerAddress_, std::move(slot_))
            ->run(std::move(request));
    }

    /// A request that could not be read: say why, then close.
    void refuseRequest(const beast::error_code& error)
    {
        http::status status = http::status::bad_request;
        if (error == http::error::header_limit) status = http::status::request_header_fields_too_large;
        if (error == http::error::body_limit) status = http::status::payload_too_large;
        // textAnswer gets a blank request in place of the unreadable one; it is not a HEAD, so the
        // body with the reason is sent.
        Request request;
        request.version(11);
        request.keep_alive(false);
        write(textAnswer(request, status), false);
    }

    void write(http::message_generator message, bool keepAlive)
    {
        // Restarts the deadline, so the time spent reading or waiting for the API hook is not
        // taken from the sending.
        stream_.expires_after(limits().requestTime);
        beast::async_write(stream_, std::move(message),
                           [self = shared_from_this(), keepAlive](const beast::error_code& error, std::size_t) {
                               self->onWrite(error, keepAlive);
                           });
    }

    void onWrite(const beast::error_code& error, bool keepAlive)
    {
        if (error) return;
        if (!keepAlive) return doClose();
        doRead();
    }

    void doClose()
    {
        beast::error_code ignored;
        // Only the sending side is shut down here, after the last answer; the socket itself closes
        // with the session.
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<const Site> site_;
    std::string peerAddress_;
    std::shared_ptr<const void> slot_;  // counts this connection for its address
};

}  // namespace

void serveHttp(tcp::socket socket, std::shared_ptr<const Site> site, std::string peerAddress,
               std::shared_ptr<const void> slot)
{
    std::make_shared<HttpSession>(std::move(socket), std::move(site), std::move(peerAddress), std::move(slot))->run();
}

}  // namespace marvolt::web
