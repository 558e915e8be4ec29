#pragma once

#include "marvolt/show/TimeTexts.hpp"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>

namespace marvolt::show {

/// A schedule sent whole by a page, as it meets the stored one.
struct ScheduleMeeting {
    boost::json::value schedule;  ///< what to store and relay
    bool keptStoredRun = false;   ///< the page's running state was older: the stored one stays
};

/// Takes a page's whole schedule, unless its running state was made on an older one: a run
/// whose revision is not above the stored run's and that differs from it is stale. Then the
/// rest of the page's schedule is taken with the stored run, its revision raised above the
/// page's (so that a further change the page makes before it hears of this is stale as well),
/// and fitted to the page's items (a running item the page removed ends the cue).
ScheduleMeeting meetStoredRun(const boost::json::value& stored, const boost::json::value& incoming);

/// A schedule's running state as written ("run"), when it is an object; else null.
const boost::json::value* runMember(const boost::json::value& schedule);

/// A page's schedule that leaves the stored running state as it is: its running state follows
/// the page's edit of the items (afterEdit), against the show at now of settings (the stored
/// schedule). Anything else is left as sent.
void followEdit(const boost::json::object& settings, Millis now, boost::json::value& incoming);

/// The stored schedule with its running instants moved by moved ms (the shared clock was set
/// anew), against the show at now of settings; empty when nothing moves.
std::optional<boost::json::value> movedSchedule(const boost::json::object& settings, Millis now, double moved);

}  // namespace marvolt::show
