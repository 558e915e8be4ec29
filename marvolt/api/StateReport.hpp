#pragma once

#include "marvolt/show/TimeTexts.hpp"

#include <boost/json/object.hpp>

namespace marvolt::channel {
struct Hub;
}

namespace marvolt::api {

/// The state of the show at the shared time now, as a controller reads it: now, mode, held,
/// current, next, offsetMinutes, warnMinutes, message, blackout, timer, displays, version,
/// and the running state's revision. Times are whole milliseconds.
boost::json::object stateReport(const channel::Hub& hub, show::Millis now);

}  // namespace marvolt::api
