#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace marvolt::web {

/// The open connections of each address group (an IPv4 address, or an IPv6 /64 network, which
/// one device may take any address of), so that one client cannot take every descriptor of
/// the server. Used on the event-loop thread only.
class ConnectionCount : public std::enable_shared_from_this<ConnectionCount> {
public:
    /// A slot: the connection counts while a copy of it is held.
    using Slot = std::shared_ptr<const void>;

    /// At most perGroup connections per address group.
    explicit ConnectionCount(std::size_t perGroup) : perGroup_(perGroup) {}

    /// A slot for a connection from address; empty when its group is full.
    Slot take(std::string_view address);
    /// The connections of address's group open now.
    std::size_t openFrom(std::string_view address) const;

private:
    void release(const std::string& group);

    std::size_t perGroup_;
    std::unordered_map<std::string, std::size_t> open_;
};

}  // namespace marvolt::web
