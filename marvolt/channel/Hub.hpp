#pragma once

#include "marvolt/channel/CueDelivery.hpp"
#include "marvolt/channel/HostAddresses.hpp"

#include <boost/json/fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace marvolt::settings {
class Config;
class SettingsWriter;
}  // namespace marvolt::settings
namespace marvolt::limits {
struct ServerLimits;
}
namespace marvolt::access {
class DisplayIdentities;
class OperatorGate;
struct OscKey;
}  // namespace marvolt::access
namespace marvolt::core {
class UtcClock;
}
namespace marvolt::registry {
class ClientList;
}

namespace marvolt::channel {

class Broadcasts;
class SlowWork;
class RunHistory;
class TargetedCues;

/// Performs a control action by name with its parameters, as the control API does (withinBudget
/// false: what it sends to every display is merged): empty when done, else why not.
using PerformAction = std::function<std::optional<std::string>(
    std::string_view name, const boost::json::object& parameters, bool withinBudget)>;

/// The shared state every channel handler and periodic task reaches. Everything it refers to
/// is used on the event-loop thread only, which is why nothing here is locked (the writer
/// alone writes the file on a thread of its own, and answers on the loop).
struct Hub {
    settings::Config& config;                         ///< the settings store
    registry::ClientList& clientList;                 ///< the client list
    const core::UtcClock& clock;                      ///< the server's own UTC clock
    HostAddressReader hostAddresses;                  ///< getMyIpAddress, or a reader in front of it
    settings::SettingsWriter& writer;                 ///< saves the settings store
    Broadcasts& broadcasts;                           ///< broadcasts that wait for a save or are merged
    const limits::ServerLimits& limits;               ///< every limit and timeout of the server
    access::OperatorGate* gate = nullptr;             ///< who may change the show; null: everyone
    const access::OscKey* oscKey = nullptr;           ///< the key OSC messages carry; null: no OSC
    unsigned short oscPort = 0;                       ///< the OSC port, while OSC listens
    SlowWork* slowWork = nullptr;                     ///< work kept off the loop; null: done at once (tests)
    access::DisplayIdentities* identities = nullptr;  ///< displays known across restarts; null: none
    RunHistory* history = nullptr;                    ///< the running states before the last actions; null: none
    TargetedCues* cues = nullptr;                     ///< messages and blackouts for some displays; null: none
    PerformAction performAction{};                    ///< the control actions; empty: none
    CueDelivery cueDelivery{};                        ///< what each display was told of the cues
};

}  // namespace marvolt::channel
