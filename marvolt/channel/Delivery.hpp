#pragma once

#include "marvolt/registry/Connection.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace marvolt::registry {
class Client;
}

namespace marvolt::channel {

struct Hub;
using registry::SharedText;

/// Writes text on connection; on a closed connection marks the first record attached to it
/// disconnected and goes no further. False when the connection was found closed.
bool deliver(Hub& hub, registry::Connection& connection, registry::EventName event, const SharedText& text);

/// Delivers to the record's own connection when the record is connected; else nothing.
/// False when the write found the connection closed.
bool deliverToClient(Hub& hub, registry::Client& client, registry::EventName event, const SharedText& text);

/// Calls visit for every connected record in list order. visit may send (a send may mark a
/// record disconnected, which is then passed over) but must not add or remove records.
void forEachConnected(Hub& hub, const std::function<void(registry::Client&)>& visit);

/// Delivers to every connected record in list order, skipping those attached to the
/// connection whose id is skipSocketId (none when empty).
void deliverToAll(Hub& hub, registry::EventName event, const SharedText& text, const std::string& skipSocketId = {});

}  // namespace marvolt::channel
