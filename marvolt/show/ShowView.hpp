#pragma once

#include "marvolt/show/ShowAt.hpp"

#include <boost/json/object.hpp>

#include <optional>

namespace marvolt::show {

/// What the show is from one moment on, for a display that only counts: every item's times as
/// instants of the shared clock, the running item's end (held: what is left of it), the timer's
/// end, how late the show runs, and the next instant at which something changes by time alone.
/// Items that follow a running cue start at the earliest "follows" ms after now:
/// start = max(start, now + follows). Computed at show.now.
boost::json::object showView(const Show& show);

/// How late the show runs ({ms, minutes, status, ended, text}); null when there is nothing to say.
boost::json::value latenessValue(const Show& show);

/// The next instant after show.now at which the show changes by time alone: the warning of
/// the running item, its end, the next item's start, the timer's end; empty: none.
std::optional<Millis> nextChange(const Show& show);

}  // namespace marvolt::show
