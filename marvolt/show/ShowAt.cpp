/*
 * Computes the show at one moment by reading the schedule, checking its run against now and
 * deriving the timing. Everything after the ok check relies on a readable schedule.
 */
#include "marvolt/show/ShowAt.hpp"

#include "marvolt/show/Numbers.hpp"
#include "marvolt/show/ZoneClock.hpp"

#include <boost/json/object.hpp>

namespace marvolt::show {

namespace json = boost::json;

std::shared_ptr<const ScheduleRead> readStoredSchedule(const json::object& settings)
{
    static const json::value none;
    const json::value* schedule = settings.if_contains("schedule");
    return std::make_shared<const ScheduleRead>(readSchedule(schedule != nullptr ? *schedule : none));
}

Show showAt(const json::object& settings, Millis now, std::shared_ptr<const ScheduleRead> read)
{
    Show show;
    show.read = read ? std::move(read) : readStoredSchedule(settings);
    show.now = now;
    show.offsetMin = offsetSetting(settings.if_contains("scheduleOffset"));
    show.warnMin = numberSetting(settings.if_contains("warnTime"), 5);
    if (!show.read->ok) return show;
    const Schedule& s = show.read->schedule;
    show.nowWall = wallClockMs(now, s.timeZone.value_or(std::string()));
    // A problem found while reading wins; otherwise the run is checked against now, so the same
    // schedule can pass at one moment and fail at another.
    show.runProblem = s.runProblem ? s.runProblem : checkRunAt(s.run, now);
    show.run = show.runProblem ? clockRun(s.run.revision + 1) : s.run;
    // Without a run the timing follows the clock, and the timer stays empty.
    const Run* run = show.runProblem ? nullptr : &s.run;
    show.timing = computeTiming({s.items, show.nowWall, now, show.offsetMin, show.warnMin, s.date, run});
    if (run != nullptr && run->timer) show.timer = timerTiming(*run->timer, now);
    return show;
}

}  // namespace marvolt::show
