#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace marvolt::registry {

/// One serialised outgoing channel message, shared by all its recipients.
using SharedText = std::shared_ptr<const std::string>;

/// What a client record needs of its channel connection. The object outlives the network
/// connection: after the close, write() reports false and does nothing.
class Connection {
public:
    virtual ~Connection() = default;
    /// The connection id, a random version-4 UUID; never sent.
    virtual const std::string& connectionId() const = 0;
    /// The peer's IP address as text; the same text for every connection from one address.
    virtual const std::string& peerAddress() const = 0;
    /// Queues one message without waiting; event names it (a literal of static storage).
    /// Returns false when the connection has closed.
    virtual bool write(std::string_view event, SharedText text) = 0;
};

}  // namespace marvolt::registry
