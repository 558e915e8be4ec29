#pragma once

#include "marvolt/core/UtcClock.hpp"
#include "marvolt/registry/Connection.hpp"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <memory>
#include <optional>
#include <string>

namespace marvolt::registry {

/// One registered display: its id, its four display settings and its current connection.
class Client {
public:
    /// A new connected record on socket with the given 13-character id; name takes the id.
    Client(std::shared_ptr<Connection> socket, std::string id);

    std::string id;
    boost::json::value name;
    boost::json::value showClock = false;
    boost::json::value backstageMode = false;
    boost::json::value disableAdmin = false;
    /// When the record lost its connection; empty while connected.
    std::optional<core::Instant> disconnected;
    std::shared_ptr<Connection> socket;
    std::string socketId;
    std::string ip;

    /// Attaches the record to socket and marks it connected.
    void setConnected(std::shared_ptr<Connection> socket);
    /// Marks the record disconnected at now (the server's own clock).
    void setDisconnected(core::Instant now);
    /// Takes the non-null display settings of data that differ by value; true if any changed.
    bool merge(const boost::json::object& data);
    /// The exported form: id, ip, name, showClock, backstageMode, disableAdmin, disconnected.
    boost::json::object toDict() const;
};

}  // namespace marvolt::registry
