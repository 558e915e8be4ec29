#pragma once

#include <functional>
#include <string>
#include <vector>

namespace marvolt::settings {
class Config;
}
namespace marvolt::registry {
class ClientList;
class UtcClock;
}

namespace marvolt::channel {

/// The shared state every channel handler and periodic task reaches. Everything it refers to
/// is used on the event-loop thread only, which is why nothing here is locked.
struct Hub {
    settings::Config& config;          ///< the settings store (_config)
    registry::ClientList& clientList;  ///< the client list (_clientList)
    const registry::UtcClock& clock;   ///< the server's own UTC clock
    std::function<std::vector<std::string>()> hostAddresses;  ///< get_my_ipaddress
};

}  // namespace marvolt::channel
