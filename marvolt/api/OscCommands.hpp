#pragma once

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marvolt::api {

/// One argument of an OSC message: nil, true/false, an integer, a float or a text.
using OscArgument = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

/// An OSC message turned into an action of the control API.
struct OscCommand {
    std::string action;              ///< as under /api/v1/: "go", "timer/hold", ...
    boost::json::object parameters;  ///< as the HTTP action takes them
};

/// The address that asks for the state (answered to the sender).
inline constexpr std::string_view kOscStateAddress = "/marvolt/state";

/// Takes the operator key from the front of arguments: the first argument when it is a text;
/// none (and arguments unchanged) otherwise.
std::optional<std::string> takeKeyArgument(std::vector<OscArgument>& arguments);

/// "/marvolt/<action>" with its arguments in order (add <seconds>, goto <index or id>, offset
/// <minutes>, offset/by <minutes>, timer <seconds> [label], timer/until <HH:MM> [label],
/// timer/up [label], message <text> [blink], message/show [text], blackout [on], identify
/// [id or name]; the other actions take none). Empty for any other address.
std::optional<OscCommand> oscCommand(std::string_view address, const std::vector<OscArgument>& arguments);

}  // namespace marvolt::api
