#pragma once

#include "marvolt/access/Admission.hpp"
#include "marvolt/channel/BroadcastBudget.hpp"
#include "marvolt/web/ApiHook.hpp"

#include <boost/json/object.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

    /// Answers GET /api/v1/state and POST /api/v1/<action> through respond (an action with a
    /// kept key that has not matched yet, after its slow check off the loop); false for other
    /// paths and for other methods on paths it does not serve.
    bool answer(const web::ApiRequest& request, const web::ApiRespond& respond);

    /// Whether actions need the operator key.
    bool needsKey() const;

    /// Does one action (as answer does for POST); the state follows from state().
    ActionResult act(std::string_view action, const ActionParameters& parameters);
    /// The state now.
    boost::json::object state() const;

    /// The OSC listener's counters, shown in the state once it listens.
    OscCounters osc;

private:
    /// What an action's answer needs of its request, kept while its key is checked.
    struct ActionRequest {
        explicit ActionRequest(const web::ApiRequest& request);
        std::string name;
        std::string query;
        std::string contentType;
        std::string body;
    };
    /// The answer to action once its key has been judged.
    web::ApiReply admitted(access::Verdict verdict, const ActionRequest& action);
    /// Reads action's body and does it.
    web::ApiReply perform(const ActionRequest& action);
    /// Work kept off the loop (the slow check of a key), or none (done at once).
    access::RunSlow runSlow() const;

    /// The stored schedule as read, read again only once the settings have changed.
    std::shared_ptr<const show::ScheduleRead> scheduleRead() const;

    channel::Hub& hub_;
    /// The broadcasts of every controller together (HTTP and OSC), drawn as a page's are.
    channel::BroadcastBudget budget_;
    mutable std::shared_ptr<const show::ScheduleRead> read_;
    mutable std::uint64_t readAtChange_ = 0;
};

}  // namespace marvolt::api
