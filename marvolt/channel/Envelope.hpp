#pragma once

#include "marvolt/registry/Connection.hpp"

#include <boost/json/fwd.hpp>

#include <string_view>

namespace marvolt::channel {

using registry::SharedText;

/// Serialises the outgoing envelope {"event": event, "data": data} once, for sharing.
SharedText encodeMessage(std::string_view event, const boost::json::value& data);

}  // namespace marvolt::channel
