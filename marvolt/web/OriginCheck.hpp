#pragma once

#include <optional>
#include <string_view>

namespace marvolt::web {

/// Whether a channel handshake may proceed: without an Origin header always; with one only
/// when its scheme is http and its host and port (as written, letter case aside) equal the
/// Host header's.
bool sameOriginHandshake(std::optional<std::string_view> origin, std::string_view host);

}  // namespace marvolt::web
