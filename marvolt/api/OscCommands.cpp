/*
 * Translates an OSC address and its positional arguments into an action name with named JSON
 * parameters. oscCommand tries goto first, then the table, then plain action names. Since
 * arguments are matched by position, a leading key has to be removed with takeKeyArgument
 * beforehand.
 */
#include "marvolt/api/OscCommands.hpp"

#include "marvolt/api/ControlActions.hpp"

#include <boost/json/value.hpp>

namespace marvolt::api {

namespace json = boost::json;

namespace {

constexpr std::string_view kAddressPrefix = "/marvolt/";

json::value valueOf(const OscArgument& argument)
{
    return std::visit(
        [](const auto& v) -> json::value {
            using T = std::decay_t<decltype(v)>;
            // An argument without a value becomes JSON null; the branch is resolved at compile
            // time because monostate has no JSON conversion.
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else {
                return json::value(v);
            }
        },
        argument);
}

/// The names the arguments of each address stand for, in order.
struct Signature {
    // The address without the common prefix, compared whole, so the order of rows doesn't matter.
    std::string_view address;
    std::string_view action;
    std::vector<std::string_view> names;
    json::object fixed;  ///< parameters the address itself gives
};

// Built once, on first use. Several addresses may share an action and differ in what their
// arguments mean: 5 sent to "offset" gives {"minutes": 5}, to "offset/by" {"by": 5}.
const std::vector<Signature>& signatures()
{
    static const std::vector<Signature> table = {
        {"add", "add", {"seconds"}, {}},
        {"offset", "offset", {"minutes"}, {}},
        {"offset/by", "offset", {"by"}, {}},
        {"timer", "timer", {"seconds", "label"}, {}},
        {"timer/until", "timer", {"until", "label"}, {}},
        {"timer/up", "timer", {"label"}, {{"up", true}}},
        {"message", "message", {"text", "blink"}, {}},
        {"message/show", "message/show", {"text"}, {}},
        {"message/to", "message", {"to", "text", "blink"}, {}},
        {"message/hide/to", "message/hide", {"to"}, {}},
        {"blackout", "blackout", {"on"}, {}},
        {"blackout/to", "blackout", {"to", "on"}, {}},
        {"timer/to", "timer", {"to", "seconds", "label"}, {}},
        {"identify", "identify", {"display"}, {}},
        {"forget", "forget", {"id"}, {}},
    };
    return table;
}

}  // namespace

// Takes any leading text without judging it, so call it only when a key is expected. The erase
// moves the action's own first argument to position 0.
std::optional<std::string> takeKeyArgument(std::vector<OscArgument>& arguments)
{
    if (arguments.empty() || !std::holds_alternative<std::string>(arguments.front())) return std::nullopt;
    std::string key = std::move(std::get<std::string>(arguments.front()));
    arguments.erase(arguments.begin());
    return key;
}

std::optional<OscCommand> oscCommand(std::string_view address, const std::vector<OscArgument>& arguments)
{
    if (!address.starts_with(kAddressPrefix)) return std::nullopt;
    const std::string_view name = address.substr(kAddressPrefix.size());
    OscCommand command;
    if (name == "goto") {
        command.action = "goto";
        if (!arguments.empty()) {
            // The argument's type picks the parameter: "intro" gives {"id": "intro"}, 3 gives
            // {"index": 3}.
            const bool isText = std::holds_alternative<std::string>(arguments[0]);
            command.parameters[isText ? "id" : "index"] = valueOf(arguments[0]);
        }
        return command;
    }
    for (const Signature& signature : signatures()) {
        if (signature.address != name) continue;
        command.action = std::string(signature.action);
        command.parameters = signature.fixed;
        // Surplus arguments are ignored and missing ones leave their names out: "timer" with only
        // 300 gives {"seconds": 300} and no label.
        for (std::size_t i = 0; i < arguments.size() && i < signature.names.size(); ++i) {
            command.parameters[signature.names[i]] = valueOf(arguments[i]);
        }
        return command;
    }
    // Actions without a row, such as "timer/hold", are accepted by name and their arguments
    // dropped.
    if (!isAction(name)) return std::nullopt;
    command.action = std::string(name);
    return command;
}

}  // namespace marvolt::api
