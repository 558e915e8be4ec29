#include "marvolt/web/Application.hpp"

#include "marvolt/channel/Hub.hpp"
#include "marvolt/channel/SharedClock.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/web/HostCheck.hpp"
#include "marvolt/web/IncomingBudget.hpp"
#include "marvolt/web/Listener.hpp"
#include "marvolt/web/MessageFrames.hpp"
#include "marvolt/web/OriginCheck.hpp"
#include "marvolt/web/Routes.hpp"
#include "marvolt/web/WebSocketSession.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/file_base.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/message_generator.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marvolt::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

using Request = http::request<http::string_body>;

constexpr std::string_view kNoCache = "no-store, no-cache, must-revalidate, max-age=0";

/// What every connection of the application shares.
struct Site {
    channel::Hub& hub;
    std::filesystem::path publicPath;
    std::span<const resources::Resource> builtIn;  ///< served instead of publicPath when not empty
    std::shared_ptr<MessageFrames> frames;
    std::shared_ptr<IncomingBudget> incoming;
    AllowedHosts hosts;
    ApiHandler api;  ///< requests under /api/ that no route takes
};

/// The headers added to every answer of the page route, errors included. The page is a
/// control surface: no other site may frame it.
void addPageHeaders(http::fields& fields) {
    fields.set(http::field::access_control_allow_origin, "*");
    fields.set(http::field::access_control_allow_methods, "POST, GET");
    fields.set("Content-Security-Policy", "frame-ancestors 'self'");
    fields.set(http::field::x_frame_options, "SAMEORIGIN");
}

/// The headers of every answer.
void addCommonHeaders(http::fields& fields) {
    fields.set("X-Content-Type-Options", "nosniff");
}

/// The extra headers of one answer.
struct Extra {
    bool pageRoute = false;
    std::string_view allow;  ///< the Allow header of a 405 answer
};
constexpr Extra kPlain{false, {}};
constexpr Extra kPage{true, {}};
constexpr Extra kPageGetOnly{true, "GET, HEAD"};
constexpr Extra kStaticGetOnly{false, "GET, HEAD"};

/// A short text answer (errors); HEAD gets the same headers without the body.
http::message_generator textAnswer(const Request& request, http::status status, Extra extra = kPlain) {
    std::string text = std::to_string(static_cast<unsigned>(status)) + ": " +
                       std::string(http::obsolete_reason(status)) + "\n";
    auto decorate = [&](auto& response) {
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        addCommonHeaders(response);
        if (extra.pageRoute) addPageHeaders(response);
        if (!extra.allow.empty()) response.set(http::field::allow, extra.allow);
        response.keep_alive(request.keep_alive());
    };
    if (request.method() == http::verb::head) {
        http::response<http::empty_body> response{status, request.version()};
        decorate(response);
        response.content_length(text.size());
        return response;
    }
    http::response<http::string_body> response{status, request.version(), std::move(text)};
    decorate(response);
    response.prepare_payload();
    return response;
}

/// A file of the public folder, or nullopt when it cannot be opened.
std::optional<http::message_generator> fileAnswer(const Request& request,
                                                  const std::filesystem::path& file, Extra extra,
                                                  bool noCache) {
    http::file_body::value_type body;
    beast::error_code error;
    body.open(file.c_str(), beast::file_mode::scan, error);
    if (error) return std::nullopt;
    const std::uint64_t size = body.size();
    auto decorate = [&](auto& response) {
        response.set(http::field::content_type, contentTypeFor(file));
        if (noCache) response.set(http::field::cache_control, kNoCache);
        addCommonHeaders(response);
        if (extra.pageRoute) addPageHeaders(response);
        response.keep_alive(request.keep_alive());
        response.content_length(size);
    };
    if (request.method() == http::verb::head) {
        http::response<http::empty_body> response{http::status::ok, request.version()};
        decorate(response);
        return http::message_generator(std::move(response));
    }
    http::response<http::file_body> response{std::piecewise_construct, std::make_tuple(std::move(body)),
                                             std::make_tuple(http::status::ok, request.version())};
    decorate(response);
    return http::message_generator(std::move(response));
}

/// A file built into the program; its bytes live as long as the program.
http::message_generator builtInAnswer(const Request& request, const resources::Resource& file, Extra extra,
                                      bool noCache) {
    auto decorate = [&](auto& response) {
        response.set(http::field::content_type, contentTypeFor(std::filesystem::path(file.name)));
        if (noCache) response.set(http::field::cache_control, kNoCache);
        addCommonHeaders(response);
        if (extra.pageRoute) addPageHeaders(response);
        response.keep_alive(request.keep_alive());
        response.content_length(file.bytes.size());
    };
    if (request.method() == http::verb::head) {
        http::response<http::empty_body> response{http::status::ok, request.version()};
        decorate(response);
        return http::message_generator(std::move(response));
    }
    using Body = http::span_body<const char>;
    http::response<Body> response{std::piecewise_construct,
                                  std::make_tuple(Body::value_type(file.bytes.data(), file.bytes.size())),
                                  std::make_tuple(http::status::ok, request.version())};
    decorate(response);
    return http::message_generator(std::move(response));
}

/// The page, from the program or the public folder, or nullopt when it is missing.
std::optional<http::message_generator> pageAnswer(const Site& site, const Request& request) {
    if (site.builtIn.empty()) return fileAnswer(request, site.publicPath / "index.html", kPage, false);
    const resources::Resource* page = resources::findResource(site.builtIn, "public/index.html");
    if (page == nullptr) return std::nullopt;
    return builtInAnswer(request, *page, kPage, false);
}

/// A static file (script, image, icon) from the program or the public folder.
http::message_generator staticAnswer(const Site& site, const Request& request, std::string_view capture) {
    if (!site.builtIn.empty()) {
        const BuiltInFile file = resolveBuiltInFile(site.builtIn, capture);
        if (file.status == StaticFile::Status::Forbidden) return textAnswer(request, http::status::forbidden);
        if (file.status == StaticFile::Status::NotFound) return textAnswer(request, http::status::not_found);
        return builtInAnswer(request, *file.resource, kPlain, true);
    }
    const StaticFile file = resolveStaticFile(site.publicPath, capture);
    if (file.status == StaticFile::Status::Forbidden) return textAnswer(request, http::status::forbidden);
    if (file.status == StaticFile::Status::Found) {
        if (auto response = fileAnswer(request, file.file, kPlain, true)) return std::move(*response);
    }
    return textAnswer(request, http::status::not_found);
}

/// A JSON answer of the API hook; never cached, no cross-origin headers.
http::message_generator apiAnswer(const Request& request, ApiReply reply) {
    http::response<http::string_body> response{static_cast<http::status>(reply.status), request.version(),
                                               std::move(reply.body)};
    response.set(http::field::content_type, "application/json");
    response.set(http::field::cache_control, kNoCache);
    if (!reply.allow.empty()) response.set(http::field::allow, reply.allow);
    if (!reply.authenticate.empty()) response.set(http::field::www_authenticate, reply.authenticate);
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    return response;
}

bool isGetOrHead(const Request& request) {
    return request.method() == http::verb::get || request.method() == http::verb::head;
}

/// The shared time for a display that times the round trip itself: {"now": <ms since the epoch>}.
http::message_generator timeAnswer(const Site& site, const Request& request) {
    std::string body = "{\"now\":" +
                       channel::epochMillisText(channel::getCurrentTime(site.hub.config, site.hub.clock)) + "}";
    http::response<http::string_body> response{http::status::ok, request.version()};
    response.set(http::field::content_type, "application/json");
    response.set(http::field::cache_control, "no-store");
    response.keep_alive(request.keep_alive());
    if (request.method() == http::verb::head) {
        response.content_length(body.size());
        return response;
    }
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

/// A header's value, or empty when the request has none.
std::string_view headerOf(const Request& request, http::field field) {
    const auto found = request.find(field);
    return found == request.end() ? std::string_view() : std::string_view(found->value());
}

/// The answer to every request that does not open the channel.
http::message_generator answer(const Site& site, const Request& request, std::string_view peerAddress) {
    const RouteMatch match = matchRoute(pathOfTarget(request.target()));
    switch (match.route) {
    case Route::Page: {
        if (!isGetOrHead(request)) return textAnswer(request, http::status::method_not_allowed, kPageGetOnly);
        if (auto response = pageAnswer(site, request)) return std::move(*response);
        return textAnswer(request, http::status::internal_server_error, kPage);
    }
    case Route::Channel:
        return textAnswer(request, http::status::bad_request);
    case Route::Time:
        if (!isGetOrHead(request)) return textAnswer(request, http::status::method_not_allowed, kStaticGetOnly);
        return timeAnswer(site, request);
    case Route::Script:
    case Route::Image:
    case Route::Favicon: {
        if (!isGetOrHead(request)) {
            return textAnswer(request, http::status::method_not_allowed, kStaticGetOnly);
        }
        return staticAnswer(site, request, match.capture);
    }
    case Route::None:
        if (site.api && request.target().starts_with("/api/")) {
            const ApiRequest api{request.method_string(),
                                 request.target(),
                                 headerOf(request, http::field::content_type),
                                 request.body(),
                                 headerOf(request, http::field::authorization),
                                 peerAddress};
            if (std::optional<ApiReply> reply = site.api(api)) return apiAnswer(request, std::move(*reply));
        }
        break;
    }
    return textAnswer(request, http::status::not_found);
}

/// One HTTP connection: requests one after another, until the client leaves, a request
/// asks to close, or the channel takes the socket over.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, std::shared_ptr<const Site> site, std::string peerAddress)
        : stream_(std::move(socket)), site_(std::move(site)), peerAddress_(std::move(peerAddress)) {}

    void run() { doRead(); }

private:
    /// Read errors after which there is nobody left to answer.
    static bool peerGone(const beast::error_code& error) {
        return error == http::error::end_of_stream || error == asio::error::eof ||
               error == asio::error::connection_reset || error == asio::error::connection_aborted ||
               error == asio::error::operation_aborted || error == beast::error::timeout;
    }

    const limits::ServerLimits& limits() const { return site_->hub.limits; }

    void doRead() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits().requestHeaderBytes));
        parser_->body_limit(limits().requestBodyBytes);
        stream_.expires_after(limits().requestTime);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](const beast::error_code& error, std::size_t) {
                             self->onRead(error);
                         });
    }

    void onRead(const beast::error_code& error) {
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
    void serve(Request& request) {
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
        write(answer(*site_, request, peerAddress_), request.keep_alive());
    }

    void upgrade() {
        Request request = parser_->release();
        const auto origin = request.find(http::field::origin);
        const std::optional<std::string_view> originText =
            origin == request.end() ? std::nullopt : std::optional<std::string_view>(origin->value());
        if (!sameOriginHandshake(originText, request[http::field::host])) {
            return write(textAnswer(request, http::status::forbidden), request.keep_alive());
        }
        stream_.expires_never();
        std::make_shared<WebSocketSession>(stream_.release_socket(), site_->hub, site_->frames, site_->incoming,
                                           peerAddress_)
            ->run(std::move(request));
    }

    /// A request that could not be read: say why, then close.
    void refuseRequest(const beast::error_code& error) {
        http::status status = http::status::bad_request;
        if (error == http::error::header_limit) status = http::status::request_header_fields_too_large;
        if (error == http::error::body_limit) status = http::status::payload_too_large;
        Request request;
        request.version(11);
        request.keep_alive(false);
        write(textAnswer(request, status), false);
    }

    void write(http::message_generator message, bool keepAlive) {
        stream_.expires_after(limits().requestTime);
        beast::async_write(stream_, std::move(message),
                           [self = shared_from_this(), keepAlive](const beast::error_code& error,
                                                                  std::size_t) {
                               self->onWrite(error, keepAlive);
                           });
    }

    void onWrite(const beast::error_code& error, bool keepAlive) {
        if (error) return;
        if (!keepAlive) return doClose();
        doRead();
    }

    void doClose() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<const Site> site_;
    std::string peerAddress_;
};

}  // namespace

struct Application::Impl {
    asio::io_context& loop;
    std::shared_ptr<const Site> site;
    std::vector<std::shared_ptr<Listener>> listeners;

    void accepted(tcp::socket socket) {
        beast::error_code error;
        const tcp::endpoint peer = socket.remote_endpoint(error);
        if (error) return;  // gone before it could be served
        std::make_shared<HttpSession>(std::move(socket), site, peer.address().to_string())->run();
    }

    /// Opens one listener; false when the machine lacks the address family.
    bool open(const tcp::endpoint& endpoint, bool optional) {
        try {
            listeners.push_back(std::make_shared<Listener>(
                loop, endpoint, site->hub.limits.acceptRetryTime, [this](tcp::socket socket) { accepted(std::move(socket)); }));
            return true;
        } catch (const boost::system::system_error& error) {
            const bool missingFamily = error.code() == asio::error::address_family_not_supported ||
                                       error.code() == boost::system::errc::address_not_available ||
                                       error.code() == boost::system::errc::protocol_not_supported;
            if (optional && missingFamily) return false;
            throw;
        }
    }
};

Application::Application(asio::io_context& loop, channel::Hub& hub, std::filesystem::path publicPath,
                         std::span<const resources::Resource> builtIn, AllowedHosts hosts)
    : impl_(std::make_unique<Impl>(Impl{
          loop,
          std::make_shared<const Site>(Site{hub, std::move(publicPath), builtIn, std::make_shared<MessageFrames>(),
                                            std::make_shared<IncomingBudget>(hub.limits.unfinishedBytes),
                                            std::move(hosts), {}}),
          {}})) {}

Application::~Application() {
    stop();
}

void Application::listen(unsigned short port) {
    // Separate IPv4 and IPv6-only listeners, so that IPv4 peers keep their dotted-quad text.
    impl_->open(tcp::endpoint(asio::ip::address_v4::any(), port), false);
    impl_->open(tcp::endpoint(asio::ip::address_v6::any(), port), true);
    for (const auto& listener : impl_->listeners) listener->start();
}

void Application::serveApi(ApiHandler handler) {
    Site site = *impl_->site;
    site.api = std::move(handler);
    impl_->site = std::make_shared<const Site>(std::move(site));
}

void Application::stop() {
    for (const auto& listener : impl_->listeners) listener->stop();
}

}  // namespace marvolt::web
