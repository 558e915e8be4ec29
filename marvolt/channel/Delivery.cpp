#include "marvolt/channel/Delivery.hpp"

#include "marvolt/channel/Hub.hpp"
#include "marvolt/registry/ClientList.hpp"

#include <memory>

namespace marvolt::channel {

bool deliver(Hub& hub, registry::Connection& connection, registry::EventName event, const SharedText& text)
{
    if (connection.send(event, text)) {
        return true;
    }
    if (registry::Client* client = hub.clientList.getClientBySocketId(connection.connectionId())) {
        client->setDisconnected(hub.clock.now());
    }
    return false;
}

bool deliverToClient(Hub& hub, registry::Client& client, registry::EventName event, const SharedText& text)
{
    if (client.disconnected || !client.socket) {
        return true;
    }
    const std::shared_ptr<registry::Connection> socket = client.socket;
    return deliver(hub, *socket, event, text);
}

void forEachConnected(Hub& hub, const std::function<void(registry::Client&)>& visit)
{
    // Indexes, not iterators: the walk is over the list itself, which visit never resizes.
    auto& clients = hub.clientList.clients;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (!clients[i]->disconnected) {
            visit(*clients[i]);
        }
    }
}

void deliverToAll(Hub& hub, registry::EventName event, const SharedText& text, const std::string& skipSocketId)
{
    // A send may mark a record disconnected but never adds or removes one, so the walk is
    // over the list itself. Everything here runs on the event-loop thread.
    auto& clients = hub.clientList.clients;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        registry::Client& client = *clients[i];
        if (!skipSocketId.empty() && client.socketId == skipSocketId) {
            continue;
        }
        deliverToClient(hub, client, event, text);
    }
}

}  // namespace marvolt::channel
