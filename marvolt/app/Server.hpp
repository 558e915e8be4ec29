#pragma once

#include "marvolt/resources/Resources.hpp"

#include <filesystem>
#include <optional>
#include <span>

namespace marvolt::settings {
class Config;
}
namespace marvolt::core {
class UtcClock;
}
namespace marvolt::registry {
class ClientList;
}
namespace marvolt::limits {
struct ServerLimits;
}
namespace marvolt::access {
class DisplayIdentities;
class OperatorGate;
struct OscKey;
}  // namespace marvolt::access

namespace marvolt::channel {
class RunHistory;
class TargetedCues;
}  // namespace marvolt::channel

namespace marvolt::app {

class LauncherWindow;

/// What the server serves: the settings store, the client list, the clock, the limits, the
/// public folder, the files built into the program (served instead when there are any) and the
/// operator key's gate.
struct ServerParts {
    settings::Config& config;
    registry::ClientList& clientList;
    const core::UtcClock& clock;
    const limits::ServerLimits& limits;
    std::filesystem::path publicPath;
    std::span<const resources::Resource> builtIn;
    access::OperatorGate& gate;
    access::OscKey* oscKey = nullptr;                 ///< the key OSC messages carry; null while OSC is off
    access::DisplayIdentities* identities = nullptr;  ///< the displays known across restarts
    channel::TargetedCues* cues = nullptr;            ///< messages and blackouts for chosen displays
    channel::RunHistory* history = nullptr;           ///< the running states before the last actions
};

/// Opens the HTTP application on port (with the control API), OSC on oscPort when given,
/// starts the periodic tasks and runs the event loop:
/// on this thread without a window (never returns), else on a background thread while the
/// window runs here (returns once the window has been closed). Throws when the port cannot
/// be opened (boost::system::system_error; api::OscSettingError for the OSC port), and
/// LoopFailure when the running loop fails.
void startServer(const ServerParts& parts, unsigned short port, std::optional<unsigned short> oscPort,
                 LauncherWindow* window);

}  // namespace marvolt::app
