#pragma once

#include "marvolt/channel/HostAddresses.hpp"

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
    HostAddressReader hostAddresses;   ///< get_my_ipaddress, or a reader in front of it
};

}  // namespace marvolt::channel
