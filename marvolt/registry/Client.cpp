/*
 * Keeps one display's record across connections: setConnected and setDisconnected switch its
 * state, merge applies received settings, and toDict exports the result.
 */
#include "marvolt/registry/Client.hpp"

#include "marvolt/core/JsonEquality.hpp"
#include "marvolt/core/TimeText.hpp"

#include <utility>

namespace marvolt::registry {

namespace json = boost::json;

Client::Client(std::shared_ptr<Connection> socket, std::string id) : id(std::move(id))
{
    // The parameter of the same name has been moved from, so the member is read.
    name = json::string(this->id);
    setConnected(std::move(socket));
}

void Client::setConnected(std::shared_ptr<Connection> socket)
{
    // Both values must be read before the pointer is moved away below.
    socketId = socket->connectionId();
    ip = socket->peerAddress();
    this->socket = std::move(socket);
    disconnected.reset();
}

void Client::setDisconnected(core::Instant now)
{
    // The socket, socketId and ip of the last connection stay until setConnected replaces them.
    disconnected = now;
}

bool Client::merge(const json::object& data)
{
    bool changed = false;
    const auto take = [&](std::string_view key, json::value& field) {
        const json::value* received = data.if_contains(key);
        // With {"name": "Hall", "showClock": null}, only name can change. Keys not taken below,
        // such as id, are ignored.
        if (received != nullptr && !received->is_null() && !core::jsonEquals(*received, field)) {
            field = *received;
            changed = true;
        }
    };
    take("name", name);
    take("showClock", showClock);
    take("backstageMode", backstageMode);
    take("disableAdmin", disableAdmin);
    return changed;
}

json::object Client::toDict() const
{
    json::object dict;
    dict.reserve(7);
    dict["id"] = id;
    dict["ip"] = ip;
    dict["name"] = name;
    dict["showClock"] = showClock;
    dict["backstageMode"] = backstageMode;
    dict["disableAdmin"] = disableAdmin;
    if (disconnected) {
        dict["disconnected"] = core::writeTimeText(*disconnected);
    } else {
        // The key is written as null while connected, so the export has the same seven keys in
        // either state.
        dict["disconnected"] = nullptr;
    }
    return dict;
}

}  // namespace marvolt::registry
