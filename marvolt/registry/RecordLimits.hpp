#pragma once

#include <boost/json/fwd.hpp>

#include <cstddef>

namespace marvolt::limits {
struct ServerLimits;
}

namespace marvolt::registry {

class Client;

/// Whether one display setting is small enough to keep: text of at most characters
/// characters, any other value at most characters bytes as JSON.
bool settingFits(const boost::json::value& value, std::size_t characters);

/// Whether an update may be merged into client: every display setting it carries fits, and
/// the record's four settings after the merge take at most limits.recordBytes as JSON.
bool updateFits(const Client& client, const boost::json::object& update, const limits::ServerLimits& limits);

/// The display settings of data that a new or returning record takes: those that fit, in
/// their order, as long as together they stay within limits.recordBytes.
boost::json::object fittingSettings(const boost::json::object& data, const limits::ServerLimits& limits);

}  // namespace marvolt::registry
