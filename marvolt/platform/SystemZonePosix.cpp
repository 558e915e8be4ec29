#include "marvolt/platform/SystemZone.hpp"

namespace marvolt::platform {

// The time-zone library reads the system's own setting here: nothing more to ask.
std::optional<std::string> systemZoneName()
{
    return std::nullopt;
}

}  // namespace marvolt::platform
