#pragma once

#include "marvolt/resources/Resources.hpp"
#include "marvolt/web/ApiHook.hpp"
#include "marvolt/web/HostCheck.hpp"

#include <filesystem>
#include <memory>
#include <span>

namespace marvolt::channel {
struct Hub;
}

namespace marvolt::web {

class ConnectionCount;
class IncomingBudget;
class MessageFrames;

/// What every connection of the application shares.
struct Site {
    channel::Hub& hub;
    std::filesystem::path publicPath;
    std::span<const resources::Resource> builtIn;  ///< served instead of publicPath when not empty
    std::shared_ptr<MessageFrames> frames;
    std::shared_ptr<IncomingBudget> incoming;
    std::shared_ptr<ConnectionCount> connections;  ///< open connections per address group
    AllowedHosts hosts;
    ApiHandler api;  ///< requests under /api/ that no route takes
};

}  // namespace marvolt::web
