/*
 * Keeps the stored running state consistent when a page sends a whole schedule, when its items are
 * edited, or when the shared clock is set anew. A run counts as usable here only if its schedule
 * reads without an error and without a run problem; otherwise each function leaves its input as it
 * is or returns empty. Revisions decide which run is the newer one.
 */
#include "marvolt/show/StoredRun.hpp"

#include "marvolt/core/JsonEquality.hpp"
#include "marvolt/show/RunActions.hpp"
#include "marvolt/show/Schedule.hpp"
#include "marvolt/show/ShowAt.hpp"

#include <boost/json/object.hpp>

#include <algorithm>

namespace marvolt::show {

namespace json = boost::json;

const json::value* runMember(const json::value& schedule)
{
    const json::object* object = schedule.if_object();
    const json::value* run = object != nullptr ? object->if_contains("run") : nullptr;
    return run != nullptr && run->is_object() ? run : nullptr;
}

ScheduleMeeting meetStoredRun(const json::value& stored, const json::value& incoming)
{
    const json::value* storedRaw = runMember(stored);
    const json::value* incomingRaw = runMember(incoming);
    if (storedRaw == nullptr || incomingRaw == nullptr) return {incoming, false};
    const ScheduleRead storedSchedule = readSchedule(stored);
    const ScheduleRead incomingSchedule = readSchedule(incoming);
    if (!storedSchedule.ok || !incomingSchedule.ok) return {incoming, false};
    if (storedSchedule.schedule.runProblem || incomingSchedule.schedule.runProblem) return {incoming, false};
    const Run& storedRun = storedSchedule.schedule.run;
    const Run& incomingRun = incomingSchedule.schedule.run;
    // A higher revision means the page built on the stored run or a later one, so its run is
    // taken.
    if (incomingRun.revision > storedRun.revision) return {incoming, false};

    const std::vector<std::string> ids = itemIds(incomingSchedule.schedule.items);
    Run kept = storedRun;
    // Entries of items the page removed are taken out before comparing, so that removing such an
    // item does not by itself make the runs differ.
    std::erase_if(kept.actual,
                  [&](const auto& entry) { return std::find(ids.begin(), ids.end(), entry.first) == ids.end(); });
    if (core::jsonEquals(json::value(writeRun(kept)), json::value(writeRun(incomingRun)))) {
        return {incoming, false};
    }
    kept = keepToItems(storedRun, ids);
    // Above the stale revision, so that a change the page makes on top of it before it hears
    // of this one is stale too.
    kept.revision = std::max(kept.revision, incomingRun.revision + 1);
    // incoming is an object here, since runMember found a run in it.
    json::value merged = incoming;
    merged.get_object()["run"] = writeRun(kept);
    return {std::move(merged), true};
}

void followEdit(const json::object& settings, Millis now, json::value& incoming)
{
    const json::value* storedRun = runMember(settings.at("schedule"));
    const json::value* sentRun = runMember(incoming);
    // If either run is missing, the pointers are compared, which is true only when both are
    // missing.
    const bool sameRun = storedRun == nullptr || sentRun == nullptr ? storedRun == sentRun : *storedRun == *sentRun;
    if (!incoming.is_object() || !sameRun) return;
    const Show before = showAt(settings, now);
    if (!before.read->ok || before.runProblem) return;
    json::object edited = settings;
    edited["schedule"] = incoming;
    const std::shared_ptr<const ScheduleRead> after = readStoredSchedule(edited);
    if (!after->ok) return;
    const RunChange followed = afterEdit(before.run, before.context(), after->schedule.items);
    // No change, or one past the last allowed revision, leaves the schedule as sent.
    if (followed && followed->revision <= kLastRevision) incoming.get_object()["run"] = writeRun(*followed);
}

std::optional<json::value> movedSchedule(const json::object& settings, Millis now, double moved)
{
    const Show before = showAt(settings, now);
    if (!before.read->ok || before.runProblem) return std::nullopt;
    const RunChange rebased = rebase(before.run, moved);
    json::value schedule = settings.at("schedule");
    // The schedule must be an object to take the run; a stored bare list or null has no place for
    // it.
    if (!rebased || rebased->revision > kLastRevision || !schedule.is_object()) return std::nullopt;
    schedule.get_object()["run"] = writeRun(*rebased);
    return schedule;
}

}  // namespace marvolt::show
