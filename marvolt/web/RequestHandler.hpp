#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/message_generator.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <functional>
#include <memory>
#include <string_view>

namespace marvolt::web {

struct Site;

using Request = boost::beast::http::request<boost::beast::http::string_body>;

/// The extra headers of one answer.
struct Extra {
    bool pageRoute = false;
    std::string_view allow;  ///< the Allow header of a 405 answer
};
inline constexpr Extra kPlain{false, {}};
inline constexpr Extra kPage{true, {}};
inline constexpr Extra kPageGetOnly{true, "GET, HEAD"};
inline constexpr Extra kStaticGetOnly{false, "GET, HEAD"};

/// A short text answer (errors); HEAD gets the same headers without the body.
boost::beast::http::message_generator textAnswer(const Request& request, boost::beast::http::status status,
                                                 Extra extra = kPlain);

/// The answer to every request that does not open the channel and is not the control API's: the
/// page, the static files, the time.
boost::beast::http::message_generator answer(const Site& site, const Request& request);

/// Whether request goes to the control API of site first (a path under /api/ that no route takes).
bool isApiRequest(const Site& site, const Request& request);

/// Hands request to the control API of site, which answers through write, at once or later;
/// false when it does not serve the path (then write is never called).
bool answerApi(const Site& site, std::shared_ptr<const Request> request, std::string_view peerAddress,
               std::function<void(boost::beast::http::message_generator)> write);

}  // namespace marvolt::web
