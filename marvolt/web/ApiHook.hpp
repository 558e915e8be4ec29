#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace marvolt::web {

/// A request under /api/ as the application hands it on, without Beast.
struct ApiRequest {
    std::string_view method;       ///< "GET", "POST", ...
    std::string_view target;       ///< path and query string
    std::string_view contentType;  ///< empty when the request has none
    std::string_view body;
    std::string_view authorization;  ///< the Authorization header; empty when there is none
    std::string_view peerAddress;    ///< the client's address, as text
};

/// The answer to it: a JSON body with its status.
struct ApiReply {
    unsigned status = 200;
    std::string body;
    std::string allow;         ///< the Allow header of a 405 answer
    std::string authenticate;  ///< the WWW-Authenticate header of a 401 answer
};

/// Takes the answer to a request, once: at once or later, on the event loop.
using ApiRespond = std::function<void(ApiReply)>;

/// Answers the requests it serves through respond, and says whether it serves the request's path
/// (false: it does not, and respond is never called). The request's texts last only for the call.
using ApiHandler = std::function<bool(const ApiRequest&, ApiRespond respond)>;

}  // namespace marvolt::web
