#include "marvolt/web/OriginCheck.hpp"

#include <algorithm>
#include <cctype>

namespace marvolt::web {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

}  // namespace

bool sameOriginHandshake(std::optional<std::string_view> origin, std::string_view host) {
    if (!origin) return true;
    // "http://host[:port]": the page is served over plain HTTP only. Anything after the
    // authority is not part of an origin but is cut.
    constexpr std::string_view kScheme = "http://";
    if (origin->size() < kScheme.size() || !equalIgnoringCase(origin->substr(0, kScheme.size()), kScheme)) return false;
    std::string_view authority = origin->substr(kScheme.size());
    authority = authority.substr(0, authority.find('/'));
    return !authority.empty() && equalIgnoringCase(authority, host);
}

}  // namespace marvolt::web
