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
    // "scheme://host[:port]"; anything after the authority is not part of an origin but is cut.
    const std::size_t schemeEnd = origin->find("://");
    if (schemeEnd == std::string_view::npos) return false;
    std::string_view authority = origin->substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find('/'));
    return !authority.empty() && equalIgnoringCase(authority, host);
}

}  // namespace marvolt::web
