#pragma once

#include <string_view>

namespace marvolt::web {

/// Whether the first permessage-deflate offer of a Sec-WebSocket-Extensions value lets the
/// server choose the client's window size (it carries "client_max_window_bits").
bool offersClientWindowChoice(std::string_view extensions);

/// The server_max_window_bits of the first permessage-deflate offer, 0 when it sets none.
int offeredServerWindowBits(std::string_view extensions);

}  // namespace marvolt::web
