#pragma once

#include "marvolt/registry/Client.hpp"

#include <boost/json/array.hpp>
#include <boost/json/fwd.hpp>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace marvolt::registry {

/// What forgetClient did.
enum class Forget { Removed, Connected, Unknown };

/// Every client record, in registration order. Used on the event-loop thread only.
class ClientList {
public:
    /// An empty list whose sweep and disconnection instants read clock.
    explicit ClientList(const core::UtcClock& clock);

    /// The records, in registration order; the list owns them.
    std::vector<std::unique_ptr<Client>> clients;

    /// Appends a new record with a fresh random id on socket and returns it.
    Client& createClient(std::shared_ptr<Connection> socket);
    /// Appends a new record on socket with the id of a display known from before (its
    /// identity proven) and returns it.
    Client& createClient(std::shared_ptr<Connection> socket, std::string id);
    /// Moves moved, a record of this list, to just before before (another one).
    void moveBefore(const Client& moved, const Client& before);
    /// The first record whose id equals clientId (text only), or null.
    Client* getClient(const boost::json::value& clientId) const;
    /// The first record whose socketId equals socketId, or null.
    Client* getClientBySocketId(const std::string& socketId) const;
    /// Reattaches the record named by clientId to socket when its ip equals the socket's peer,
    /// or from any address when the display proved who it is (proven).
    Client* clientConnect(const boost::json::value& clientId, std::shared_ptr<Connection> socket, bool proven = false);
    /// How many records are attached to the connection whose id is socketId.
    std::size_t countBySocketId(const std::string& socketId) const;
    /// With maxRecords or more records, removes the one disconnected longest ago (if any).
    void makeRoom(std::size_t maxRecords);
    /// Removes the record with this id when it is disconnected; a connected record stays.
    Forget forgetClient(const std::string& id);
    /// The exported forms of all records, in list order.
    boost::json::array exportClients() const;
    /// Removes every record disconnected strictly before now minus timeout minutes.
    /// Throws std::invalid_argument for a timeout that is not a finite number or whose
    /// cut-off the clock cannot represent, before any record is looked at.
    bool removeDisconnectedClients(const boost::json::value& timeout);

private:
    std::string drawId();

    const core::UtcClock& clock_;
    std::random_device random_;
};

}  // namespace marvolt::registry
