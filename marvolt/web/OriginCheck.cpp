#include "marvolt/web/OriginCheck.hpp"

#include <boost/beast/core/string.hpp>

namespace marvolt::web {

bool sameOriginHandshake(std::optional<std::string_view> origin, std::string_view host)
{
    if (!origin) return true;
    // "http://host[:port]": the page is served over plain HTTP only. Anything after the
    // authority is not part of an origin but is cut.
    constexpr std::string_view kScheme = "http://";
    if (origin->size() < kScheme.size() || !boost::beast::iequals(origin->substr(0, kScheme.size()), kScheme))
        return false;
    std::string_view authority = origin->substr(kScheme.size());
    authority = authority.substr(0, authority.find('/'));
    return !authority.empty() && boost::beast::iequals(authority, host);
}

}  // namespace marvolt::web
