#pragma once

#include "marvolt/registry/Connection.hpp"

#include <string_view>

namespace marvolt::channel {

/// The network side of one channel connection, as the WebSocket server provides it.
class Transport {
public:
    virtual ~Transport() = default;
    /// Queues one text message without waiting; false when the connection has closed
    /// (or was just closed for falling too far behind).
    virtual bool send(std::string_view event, registry::SharedText text) = 0;
};

}  // namespace marvolt::channel
