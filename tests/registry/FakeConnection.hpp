#pragma once

#include "marvolt/core/UtcClock.hpp"
#include "marvolt/registry/Connection.hpp"

#include <memory>
#include <string>
#include <utility>

namespace marvolt::registry::testing {

/// A connection with a fixed id and peer address that accepts every write.
class FakeConnection final : public Connection {
public:
    FakeConnection(std::string id, std::string peer) : id_(std::move(id)), peer_(std::move(peer)) {}

    const std::string& connectionId() const override { return id_; }
    const std::string& peerAddress() const override { return peer_; }
    bool send(EventName, SharedText) override { return true; }

private:
    std::string id_;
    std::string peer_;
};

inline std::shared_ptr<FakeConnection> makeConnection(std::string id, std::string peer = "10.0.0.5")
{
    return std::make_shared<FakeConnection>(std::move(id), std::move(peer));
}

/// A clock that stands still until a test moves it.
class FakeUtcClock final : public core::UtcClock {
public:
    explicit FakeUtcClock(core::Instant start) : current(start) {}
    core::Instant now() const override { return current; }
    core::Instant current;
};

}  // namespace marvolt::registry::testing
