#pragma once

#include "marvolt/show/Schedule.hpp"
#include "marvolt/show/TimeTexts.hpp"

#include <boost/json/object.hpp>

#include <memory>

namespace marvolt::channel {
struct Hub;
}

namespace marvolt::api {

/// The state of the show at the shared time now, as a controller reads it: now, mode, held,
/// current, next, lateness, offsetMinutes, warnMinutes, message, blackout, timer, displays,
/// version, and the running state's revision. Times are whole milliseconds. read: the stored schedule
/// as read (show::readStoredSchedule) while the settings are as they are now.
boost::json::object stateReport(const channel::Hub& hub, show::Millis now,
                                std::shared_ptr<const show::ScheduleRead> read);

}  // namespace marvolt::api
