#pragma once

#include "marvolt/show/Timing.hpp"

#include <optional>
#include <string>
#include <vector>

namespace marvolt::show {

/// What a transport action looks at: the shared time now (whole ms), the items, and the show
/// as the displays show it now.
struct RunContext {
    Millis now = 0;
    const std::vector<Item>& items;
    const Timing& timing;
};

/// The new run after an action, or empty when the action does not apply now. Each is the
/// page's own transport action; every change counts the revision up by one.
using RunChange = std::optional<Run>;

/// GO: starts the item after the running one now; after the last one the show has ended.
RunChange go(const Run& run, const RunContext& context);
/// Restarts the item before the running one now (the first one restarts itself).
RunChange previous(const Run& run, const RunContext& context);
/// Starts the item with the id now.
RunChange jump(const Run& run, const RunContext& context, const std::string& id);
/// Holds the running item (from the clock: in Cue, keeping its start and end).
RunChange hold(const Run& run, const RunContext& context);
/// Goes on from a hold; the time held is not counted.
RunChange resume(const Run& run, const RunContext& context);
/// Hold or resume: the running item, or the timer when no item runs.
RunChange toggleHold(const Run& run, const RunContext& context);
/// Gives the running item ms more (or less, when negative).
RunChange addTime(const Run& run, const RunContext& context, double ms);
/// Back to the planned times; the item that ran stays reached.
RunChange backToClock(const Run& run);
/// On the clock, before the offset changes: keeps the running item as reached.
RunChange keepReached(const Run& run, const RunContext& context);

/// A new ad-hoc timer.
struct TimerRequest {
    TimerKind kind = TimerKind::Down;
    std::string label;
    double lengthMs = 0;
    std::optional<Millis> until;
    std::string show = "stage";
    std::vector<std::string> to{};  ///< who sees it; empty: every display
};
/// After the items changed to nextItems: actual starts of items gone are dropped; a running
/// item that is gone ends the cue; a new duration for the item running on the clock runs it
/// by cue, for that duration from its start. Empty: nothing changes.
RunChange afterEdit(const Run& run, const RunContext& context, const std::vector<Item>& nextItems);
/// Every instant moved by delta ms, as when the shared clock is set anew (a timer to a time of
/// day keeps its time). Empty: nothing to move.
RunChange rebase(const Run& run, double delta);

/// Starts a new timer now.
RunChange timerSet(const Run& run, const RunContext& context, const TimerRequest& request);
/// Starts a timer that was reset, or resumes a held one.
RunChange timerStart(const Run& run, const RunContext& context);
RunChange timerHold(const Run& run, const RunContext& context);
/// Back to its full length, stopped; a timer to a time of day runs on from now.
RunChange timerReset(const Run& run, const RunContext& context);
RunChange timerShow(const Run& run, const std::string& show);
RunChange timerDismiss(const Run& run);

/// The instant of a time of day (seconds after midnight on the wall axis) nearest to now: at
/// most half a day ahead, so a time that has just passed counts as passed.
Millis timeOfDayInstant(int seconds, Millis now, Millis nowWall);

/// After the items changed: a running item that is gone ends the cue; actual starts of items
/// that are gone are dropped (afterEdit does this and more).
Run keepToItems(const Run& run, const std::vector<std::string>& ids);

}  // namespace marvolt::show
