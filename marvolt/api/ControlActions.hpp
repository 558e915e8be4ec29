#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace marvolt::channel {
struct Hub;
}
namespace marvolt::show {
struct ScheduleRead;
}

namespace marvolt::api {

class ActionParameters;

/// How an action went: 200, or 400 (a bad parameter), 404 (no such action), 409 (it cannot
/// apply now), 500 (the settings file could not be written), with a sentence.
struct ActionResult {
    unsigned status = 200;
    std::string error;
};

/// True for the names of the actions ("go", "timer/hold", ...).
bool isAction(std::string_view name);

/// Does what the operator page's control of that name does: the same change to the stored
/// schedule or settings, saved, and the same events to every display ("schedule" to all, as
/// a schedule_update would send; "config" to all; "client-identify"; "time-sync"). Nothing
/// changes when the result is not 200. read: the stored schedule as read (null: read it now);
/// withinBudget false: what goes to every display is merged (Broadcasts), as for a page past
/// its budget. Runs on the event-loop thread.
ActionResult performAction(channel::Hub& hub, std::string_view name, const ActionParameters& parameters,
                           std::shared_ptr<const show::ScheduleRead> read, bool withinBudget = true);

}  // namespace marvolt::api
