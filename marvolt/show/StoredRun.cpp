/*
 * Decides which running state survives when a page sends its whole schedule. Each early return
 * takes the page's version unchanged; only a stale run that really differs reaches the merge at
 * the end, which keeps the page's other members.
 */
#include "marvolt/show/StoredRun.hpp"

#include "marvolt/core/JsonEquality.hpp"
#include "marvolt/show/RunActions.hpp"
#include "marvolt/show/Schedule.hpp"

#include <boost/json/object.hpp>

#include <algorithm>

namespace marvolt::show {

namespace json = boost::json;

namespace {

// A run that is null or not an object counts as no run, which leaves nothing to protect.
const json::value* runOf(const json::value& schedule)
{
    const json::object* object = schedule.if_object();
    const json::value* run = object != nullptr ? object->if_contains("run") : nullptr;
    return run != nullptr && run->is_object() ? run : nullptr;
}

}  // namespace

ScheduleMeeting meetStoredRun(const json::value& stored, const json::value& incoming)
{
    const json::value* storedRaw = runOf(stored);
    const json::value* incomingRaw = runOf(incoming);
    if (storedRaw == nullptr || incomingRaw == nullptr) return {incoming, false};
    const ScheduleRead storedSchedule = readSchedule(stored);
    const ScheduleRead incomingSchedule = readSchedule(incoming);
    if (!storedSchedule.ok || !incomingSchedule.ok) return {incoming, false};
    if (storedSchedule.schedule.runProblem || incomingSchedule.schedule.runProblem) return {incoming, false};
    const Run& storedRun = storedSchedule.schedule.run;
    const Run& incomingRun = incomingSchedule.schedule.run;
    // An equal revision is not enough: two changes made on the same base carry the same number, so
    // the contents decide below.
    if (incomingRun.revision > storedRun.revision) return {incoming, false};

    const std::vector<std::string> ids = itemIds(incomingSchedule.schedule.items);
    Run kept = storedRun;
    // Starts of items the page removed are left out of the comparison, so a removal alone does not
    // make the run stale.
    std::erase_if(kept.actual,
                  [&](const auto& entry) { return std::find(ids.begin(), ids.end(), entry.first) == ids.end(); });
    if (core::jsonEquals(json::value(writeRun(kept)), json::value(writeRun(incomingRun)))) {
        return {incoming, false};
    }
    // Starts again from the full stored run, since the trimmed copy served only the comparison.
    kept = keepToItems(storedRun, ids);
    // Above the stale revision, so that a change the page makes on top of it before it hears
    // of this one is stale too.
    kept.revision = std::max(kept.revision, incomingRun.revision + 1);
    json::value merged = incoming;
    // runOf found a run in incoming, so merged is surely an object here.
    merged.get_object()["run"] = writeRun(kept);
    return {std::move(merged), true};
}

}  // namespace marvolt::show
