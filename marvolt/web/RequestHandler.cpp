/*
 * Builds the answer to a request that was read whole. answer picks by route between the page, the
 * time, static files and error texts, and returns a finished message; answerApi instead hands the
 * request to the site's hook, which replies through a callback, perhaps later. Files come from the
 * program when site.builtIn has entries, and from the public folder otherwise. For a HEAD request,
 * answer gives the headers of the matching GET, Content-Length included, with no body. No state is
 * kept here between requests.
 */
#include "marvolt/web/RequestHandler.hpp"

#include "marvolt/channel/Hub.hpp"
#include "marvolt/channel/SharedClock.hpp"
#include "marvolt/web/Routes.hpp"
#include "marvolt/web/Site.hpp"

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/file_base.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/span_body.hpp>

#include <optional>
#include <string>
#include <utility>

namespace marvolt::web {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr std::string_view kNoCache = "no-store, no-cache, must-revalidate, max-age=0";

/// The headers added to every answer of the page route, errors included. The page is a
/// control surface: no other site may frame it.
void addPageHeaders(http::fields& fields)
{
    fields.set(http::field::access_control_allow_origin, "*");
    fields.set(http::field::access_control_allow_methods, "POST, GET");
    fields.set("Content-Security-Policy", "frame-ancestors 'self'");
    // Says the same as frame-ancestors for browsers that do not know that directive.
    fields.set(http::field::x_frame_options, "SAMEORIGIN");
}

/// The headers of every answer.
void addCommonHeaders(http::fields& fields)
{
    // Browsers then keep to the declared Content-Type instead of guessing one from the bytes.
    fields.set("X-Content-Type-Options", "nosniff");
}

/// A file of the public folder, or nullopt when it cannot be opened.
std::optional<http::message_generator> fileAnswer(const Request& request, const std::filesystem::path& file,
                                                  Extra extra, bool noCache)
{
    // Value-initialised: Windows' file body leaves its range unset until open() succeeds.
    http::file_body::value_type body{};
    beast::error_code error;
    // Beast takes the name in UTF-8, on Windows too.
    const std::u8string name = file.u8string();
    // The cast only changes char8_t to char, as the bytes are UTF-8 already; name must outlive the
    // call because open gets a bare pointer.
    body.open(reinterpret_cast<const char*>(name.c_str()), beast::file_mode::scan, error);
    // A failed open is left to the caller: staticAnswer turns it into 404, while a missing page
    // becomes 500 in answer.
    if (error) return std::nullopt;
    // Taken now, because the body is moved into the response before decorate sets the length.
    const std::uint64_t size = body.size();
    auto decorate = [&](auto& response) {
        response.set(http::field::content_type, contentTypeFor(file));
        if (noCache) response.set(http::field::cache_control, kNoCache);
        addCommonHeaders(response);
        if (extra.pageRoute) addPageHeaders(response);
        response.keep_alive(request.keep_alive());
        response.content_length(size);
    };
    // The file has been opened for HEAD as well, so a missing file gives the same status as with
    // GET and the length is the real one.
    if (request.method() == http::verb::head) {
        http::response<http::empty_body> response{http::status::ok, request.version()};
        decorate(response);
        return http::message_generator(std::move(response));
    }
    // The first tuple builds the body, the second the status and version; the open file is moved
    // in and belongs to the response until that is sent.
    http::response<http::file_body> response{std::piecewise_construct, std::make_tuple(std::move(body)),
                                             std::make_tuple(http::status::ok, request.version())};
    decorate(response);
    return http::message_generator(std::move(response));
}

/// A file built into the program; its bytes live as long as the program.
http::message_generator builtInAnswer(const Request& request, const resources::Resource& file, Extra extra,
                                      bool noCache)
{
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
    // The span only points at the built-in bytes, so the file is not copied for each request.
    http::response<Body> response{std::piecewise_construct,
                                  std::make_tuple(Body::value_type(file.bytes.data(), file.bytes.size())),
                                  std::make_tuple(http::status::ok, request.version())};
    decorate(response);
    return http::message_generator(std::move(response));
}

/// The page, from the program or the public folder, or nullopt when it is missing.
std::optional<http::message_generator> pageAnswer(const Site& site, const Request& request)
{
    // The false leaves Cache-Control out for the page, while static files are sent with kNoCache.
    if (site.builtIn.empty()) return fileAnswer(request, site.publicPath / "index.html", kPage, false);
    const resources::Resource* page = resources::findResource(site.builtIn, "public/index.html");
    if (page == nullptr) return std::nullopt;
    return builtInAnswer(request, *page, kPage, false);
}

/// A static file (script, image, icon) from the program or the public folder.
http::message_generator staticAnswer(const Site& site, const Request& request, std::string_view capture)
{
    if (!site.builtIn.empty()) {
        const BuiltInFile file = resolveBuiltInFile(site.builtIn, capture);
        if (file.status == StaticFile::Status::Forbidden) return textAnswer(request, http::status::forbidden);
        if (file.status == StaticFile::Status::NotFound) return textAnswer(request, http::status::not_found);
        // resource is used only here, once the two failure statuses have returned.
        return builtInAnswer(request, *file.resource, kPlain, true);
    }
    const StaticFile file = resolveStaticFile(site.publicPath, capture);
    if (file.status == StaticFile::Status::Forbidden) return textAnswer(request, http::status::forbidden);
    if (file.status == StaticFile::Status::Found) {
        // A file that was found may still fail to open, for instance when it was removed in
        // between; it then falls through to the 404.
        if (auto response = fileAnswer(request, file.file, kPlain, true)) return std::move(*response);
    }
    return textAnswer(request, http::status::not_found);
}

/// A JSON answer of the API hook; never cached, no cross-origin headers.
http::message_generator apiAnswer(const Request& request, ApiReply reply)
{
    // The hook's status number is used as it is, and its allow and authenticate texts become
    // headers only when they are not empty.
    http::response<http::string_body> response{static_cast<http::status>(reply.status), request.version(),
                                               std::move(reply.body)};
    response.set(http::field::content_type, "application/json");
    response.set(http::field::cache_control, kNoCache);
    if (!reply.allow.empty()) response.set(http::field::allow, reply.allow);
    if (!reply.authenticate.empty()) response.set(http::field::www_authenticate, reply.authenticate);
    response.keep_alive(request.keep_alive());
    // Sets Content-Length from the body, so it comes after the body is in place.
    response.prepare_payload();
    return response;
}

bool isGetOrHead(const Request& request)
{
    return request.method() == http::verb::get || request.method() == http::verb::head;
}

/// The shared time for a display that times the round trip itself: {"now": <ms since the epoch>}.
http::message_generator timeAnswer(const Site& site, const Request& request)
{
    // The body is built for HEAD too, since its size is the Content-Length to report.
    std::string body =
        "{\"now\":" + channel::epochMillisText(channel::getCurrentTime(site.hub.config, site.hub.clock)) + "}";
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
std::string_view headerOf(const Request& request, http::field field)
{
    // The view points into request and is good only while that request lives.
    const auto found = request.find(field);
    return found == request.end() ? std::string_view() : std::string_view(found->value());
}

}  // namespace

/// A short text answer (errors); HEAD gets the same headers without the body.
http::message_generator textAnswer(const Request& request, http::status status, Extra extra)
{
    // For 404 this gives "404: Not Found" and a newline, 15 bytes, which is also the
    // Content-Length a HEAD request gets.
    std::string text =
        std::to_string(static_cast<unsigned>(status)) + ": " + std::string(http::obsolete_reason(status)) + "\n";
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

http::message_generator answer(const Site& site, const Request& request)
{
    const RouteMatch match = matchRoute(pathOfTarget(request.target()));
    switch (match.route) {
    case Route::Page: {
        if (!isGetOrHead(request)) return textAnswer(request, http::status::method_not_allowed, kPageGetOnly);
        if (auto response = pageAnswer(site, request)) return std::move(*response);
        return textAnswer(request, http::status::internal_server_error, kPage);
    }
    case Route::Channel:
        // HttpSession takes real upgrades before calling answer, so what arrives here for the
        // channel is an ordinary request.
        return textAnswer(request, http::status::bad_request);
    case Route::Time:
        if (!isGetOrHead(request)) return textAnswer(request, http::status::method_not_allowed, kStaticGetOnly);
        return timeAnswer(site, request);
    case Route::Script:
    case Route::Image:
    case Route::Favicon: {
        // Other methods stop here, because staticAnswer tells only HEAD apart and would send the
        // file for anything else.
        if (!isGetOrHead(request)) {
            return textAnswer(request, http::status::method_not_allowed, kStaticGetOnly);
        }
        return staticAnswer(site, request, match.capture);
    }
    case Route::None:
        // Falls to the 404 below, which also covers /api/ paths when there is no hook or the hook
        // declines.
        break;
    }
    return textAnswer(request, http::status::not_found);
}

bool isApiRequest(const Site& site, const Request& request)
{
    // The hook sees only targets that no route claims. The prefix is case-sensitive and needs its
    // final slash: /api/state?x=1 has it, /api does not.
    return site.api && matchRoute(pathOfTarget(request.target())).route == Route::None &&
           request.target().starts_with("/api/");
}

bool answerApi(const Site& site, std::shared_ptr<const Request> request, std::string_view peerAddress,
               std::function<void(http::message_generator)> write)
{
    const ApiRequest api{request->method_string(),
                         request->target(),
                         headerOf(*request, http::field::content_type),
                         request->body(),
                         headerOf(*request, http::field::authorization),
                         peerAddress};
    // The callback holds request, so a late reply can still read its version and keep-alive
    // setting. The hook's result goes back unchanged: on false the caller writes the answer
    // itself, so the hook must not call back as well.
    return site.api(
        api, [request, write = std::move(write)](ApiReply reply) { write(apiAnswer(*request, std::move(reply))); });
}

}  // namespace marvolt::web
