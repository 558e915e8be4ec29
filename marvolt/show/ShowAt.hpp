#pragma once

#include "marvolt/show/Numbers.hpp"
#include "marvolt/show/RunActions.hpp"
#include "marvolt/show/Timing.hpp"

#include <boost/json/fwd.hpp>

#include <memory>
#include <optional>
#include <string>

namespace marvolt::show {

/// The show at one moment, as a display computes it from the settings and the shared time.
struct Show {
    std::shared_ptr<const ScheduleRead> read;  ///< the stored schedule, read as a page reads it
    Millis now = 0;                            ///< the shared time
    Millis nowWall = 0;                        ///< its reading on the wall clock of the schedule's zone
    double offsetMin = 0;
    double warnMin = 5;
    /// Why the stored running state is not used (the displays then follow the clock).
    std::optional<std::string> runProblem;
    /// The run the transport acts on: the stored one, or the clock when it cannot be used.
    Run run;
    Timing timing;
    std::optional<TimerFigures> timer;

    /// The context of a transport action now.
    RunContext context() const { return {roundHalfUp(now), read->schedule.items, timing}; }
};

/// The settings' schedule, read as a page reads it.
std::shared_ptr<const ScheduleRead> readStoredSchedule(const boost::json::object& settings);

/// The show at the shared time now, from the settings map (schedule, scheduleOffset,
/// warnTime); read: the schedule as readStoredSchedule gave it for these settings, to read it
/// once for many moments. A schedule that cannot be read leaves read->ok false and nothing
/// running.
Show showAt(const boost::json::object& settings, Millis now, std::shared_ptr<const ScheduleRead> read = nullptr);

}  // namespace marvolt::show
