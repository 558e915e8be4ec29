#pragma once

#include "marvolt/channel/BroadcastBudget.hpp"
#include "marvolt/web/ApiHook.hpp"

#include <boost/json/object.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace marvolt::channel {
struct Hub;
}

namespace marvolt::access {
enum class Verdict;
}
namespace marvolt::show {
struct ScheduleRead;
}

namespace marvolt::api {

struct ActionResult;
class ActionParameters;

/// What the OSC listener has seen, shown in the state while it listens.
struct OscCounters {
    unsigned short port = 0;
    std::uint64_t received = 0;  ///< packets taken in
    std::uint64_t dropped = 0;   ///< packets that were not OSC messages
    std::uint64_t refused = 0;   ///< messages with an unknown address or bad arguments, or that could not apply
};

/// The control API under /api/v1/: GET state, POST <action> (with the operator key while one
/// is set). Shared by HTTP and OSC; used on
/// the event-loop thread only.
class ControlApi {
public:
    explicit ControlApi(channel::Hub& hub);

    /// Answers GET /api/v1/state and POST /api/v1/<action>; empty for other paths and for
    /// other methods on paths it does not serve.
    std::optional<web::ApiReply> answer(const web::ApiRequest& request);

    /// Whether actions need the operator key.
    bool needsKey() const;
    /// Checks the key given with an action (none: none given) from address.
    access::Verdict admit(std::optional<std::string_view> key, std::string_view address);

    /// Does one action (as answer does for POST); the state follows from state().
    ActionResult act(std::string_view action, const ActionParameters& parameters);
    /// The state now.
    boost::json::object state() const;

    /// The OSC listener's counters, shown in the state once it listens.
    OscCounters osc;

private:
    /// The stored schedule as read, read again only once the settings have changed.
    std::shared_ptr<const show::ScheduleRead> scheduleRead() const;

    channel::Hub& hub_;
    /// The broadcasts of every controller together (HTTP and OSC), drawn as a page's are.
    channel::BroadcastBudget budget_;
    mutable std::shared_ptr<const show::ScheduleRead> read_;
    mutable std::uint64_t readAtChange_ = 0;
};

}  // namespace marvolt::api
