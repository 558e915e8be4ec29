/*
 * Keeps the identities, the targeted cues and the schedule's "displays" member in step when
 * displays are forgotten. At the start, handles found in the schedule are passed to the
 * identities; later, those that expire are removed from all three places. Identities and cues are
 * optional in the hub, and a null pointer skips that part.
 */
#include "marvolt/channel/DisplayChoices.hpp"

#include "marvolt/access/DisplayIdentities.hpp"
#include "marvolt/channel/Broadcasts.hpp"
#include "marvolt/channel/Hub.hpp"
#include "marvolt/channel/TargetedCues.hpp"
#include "marvolt/core/UtcClock.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/settings/Config.hpp"
#include "marvolt/settings/SettingsWriter.hpp"

#include <boost/json/value.hpp>

#include <chrono>

namespace marvolt::channel {

namespace json = boost::json;

namespace {

// Null when the schedule is no object, or "displays" is absent, null or no object. The result
// points into schedule and is valid only as long as that value is unchanged.
const json::object* choicesIn(const json::value& schedule)
{
    const json::object* object = schedule.if_object();
    const json::value* displays = object != nullptr ? object->if_contains("displays") : nullptr;
    return displays != nullptr ? displays->if_object() : nullptr;
}

std::int64_t secondsNow(const Hub& hub)
{
    return std::chrono::duration_cast<std::chrono::seconds>(hub.clock.now().time_since_epoch()).count();
}

}  // namespace

void keepChoicesOfEarlierDisplays(Hub& hub)
{
    if (hub.identities == nullptr) return;
    const json::object* choices = choicesIn(hub.config.get().at("schedule"));
    if (choices == nullptr) return;
    const std::int64_t now = secondsNow(hub);
    for (const auto& entry : *choices) hub.identities->keepUnclaimed(std::string(entry.key()), now);
}

// withinBudget chooses between broadcasting at once and merging into the period's broadcast.
void forgetDisplays(Hub& hub, const std::vector<std::string>& handles, bool withinBudget)
{
    if (handles.empty()) return;
    if (hub.identities != nullptr) {
        for (const std::string& handle : handles) hub.identities->forget(handle);
    }
    if (hub.cues != nullptr) {
        // Nothing is left meant for them; the operators' lists shrink.
        const std::size_t before = hub.cues->changes();
        hub.cues->forget(handles);
        // The change counter shows whether any cue was meant for these handles; if not, nothing is
        // sent.
        if (hub.cues->changes() != before) {
            if (withinBudget) {
                broadcastNow(hub, Shared::Cues);
            } else {
                hub.broadcasts.merge(hub, Shared::Cues);
            }
        }
    }
    // A copy is edited, so the settings stay as they are until put, and the early returns below
    // leave them untouched.
    json::value schedule = hub.config.get().at("schedule");
    json::object* object = schedule.if_object();
    json::value* displays = object != nullptr ? object->if_contains("displays") : nullptr;
    json::object* choices = displays != nullptr ? displays->if_object() : nullptr;
    if (choices == nullptr) return;
    bool changed = false;
    // erase stands before the ||, so it runs for every handle even once changed is true. With
    // handles a and b and only a present, a sets changed and b leaves it true.
    for (const std::string& handle : handles) changed = choices->erase(handle) > 0 || changed;
    if (!changed) return;
    // The page writes no empty member: neither does this.
    if (choices->empty()) (*object)["displays"] = nullptr;
    hub.config.put("schedule", std::move(schedule));
    // The broadcast waits for the save because displays are told what the file holds. The callback
    // may run after this function has returned, so it captures the flag by value.
    hub.writer.save([&hub, withinBudget](bool saved) {
        // saved is tested first, so a failed save does not use up the write's number. If write 7
        // answers two schedule changes, the first callback replaces the older number and sends;
        // the second finds 7 and returns.
        if (!saved || !hub.broadcasts.firstAfterWrite(Shared::Schedule, hub.writer.finishedWrites())) return;
        if (withinBudget) {
            broadcastNow(hub, Shared::Schedule);
        } else {
            hub.broadcasts.merge(hub, Shared::Schedule);
        }
    });
}

// Both times are passed in whole seconds, so a keep time of 90 minutes becomes 5400. When nothing
// has expired, forgetDisplays returns at its first check.
void forgetDisplaysNotSeen(Hub& hub)
{
    if (hub.identities == nullptr) return;
    const auto keep = std::chrono::duration_cast<std::chrono::seconds>(hub.limits.displayKeepTime).count();
    forgetDisplays(hub, hub.identities->expire(secondsNow(hub), keep));
}

}  // namespace marvolt::channel
