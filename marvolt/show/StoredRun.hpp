#pragma once

#include <boost/json/value.hpp>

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

}  // namespace marvolt::show
