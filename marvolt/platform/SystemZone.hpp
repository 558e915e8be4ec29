#pragma once

#include <optional>
#include <string>

namespace marvolt::platform {

/// The IANA name of this machine's time zone as the system names it, when the time-zone
/// library cannot tell it itself; nothing when unknown.
std::optional<std::string> systemZoneName();

}  // namespace marvolt::platform
