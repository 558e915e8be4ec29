#pragma once

#include "marvolt/show/Timing.hpp"

#include <optional>
#include <string>

namespace marvolt::show {

/// How late the show runs, read alike on every screen and in the state answer: the running
/// item's start against its planned start (by cue its actual start, on the clock its start
/// moved by the offset); after the last item, the end against the planned end. Counted in whole
/// seconds, then in whole minutes toward zero: within a minute either way the show is on time.
struct Lateness {
    double ms = 0;       ///< whole ms late, below zero early
    int minutes = 0;     ///< whole minutes either way
    std::string status;  ///< "onTime", "late" or "early"
    bool ended = false;  ///< said of the end of the show
    std::string text;    ///< the displays' English words: "+5 min late", "Ended 3 min early"
};

/// The reading of ms late (below zero: early).
Lateness readLateness(double ms, bool ended);

/// The reading of a timing state, or empty when there is nothing to say.
std::optional<Lateness> latenessOf(const Timing& timing);

}  // namespace marvolt::show
