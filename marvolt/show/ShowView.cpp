/*
 * Turns a computed Show into the JSON a display counts from. Row times lie on the wall axis of
 * Timing, and subtracting t.shift makes them instants of the shared clock, rounded to whole
 * milliseconds on output. showView puts the parts together, and runningEnd supplies the running
 * item's end to both the cursor for following items and nextChange. Nothing here alters the Show.
 */
#include "marvolt/show/ShowView.hpp"

#include "marvolt/show/Lateness.hpp"
#include "marvolt/show/Numbers.hpp"

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace marvolt::show {

namespace json = boost::json;

namespace {

// Rounding happens only on output, so the differences taken before it keep their fractions.
std::int64_t whole(double ms)
{
    return static_cast<std::int64_t>(roundHalfUp(ms));
}

/// A time on the wall axis as an instant of the shared clock; null when there is none.
json::value instantOf(const std::optional<double>& wall, double shift)
{
    return wall ? json::value(whole(*wall - shift)) : json::value(nullptr);
}

/// The running item's end as an instant, where it is fixed (not held).
std::optional<Millis> runningEnd(const Show& show)
{
    const Timing& t = show.timing;
    // The index test comes first because a negative index means no running item and would be out
    // of range for rows below.
    if (t.index < 0 || t.held || (t.phase != "running" && t.phase != "overtime")) return std::nullopt;
    const Row& row = t.rows[static_cast<std::size_t>(t.index)];
    return row.projectedEnd ? std::optional<Millis>(*row.projectedEnd - t.shift) : std::nullopt;
}

/// Where the items after a running cue follow from: the end of the running item, or now
/// once it is over or while it is held (its end then moves with now).
std::optional<Millis> cursorOf(const Show& show)
{
    const Timing& t = show.timing;
    if (t.mode != Mode::Cue || t.phase == "ended" || t.index < 0) return std::nullopt;
    if (t.held) return show.now;
    const std::optional<Millis> end = runningEnd(show);
    // In overtime the end lies in the past, so now takes its place: an end 30 seconds ago gives
    // now, an end 30 seconds ahead gives that end.
    return std::max(end.value_or(show.now), show.now);
}

json::value currentOf(const Show& show)
{
    const Timing& t = show.timing;
    const std::optional<CurrentItem> current = currentItem(show.read->schedule.items, t);
    if (!current) return nullptr;
    json::object out{{"index", current->index}, {"id", current->id}, {"started", whole(current->started)}};
    if (t.held) {
        // While held, the end moves with now, so a fixed instant would soon be wrong. The display
        // gets the remaining time instead.
        out["end"] = nullptr;
        out["heldRemainingMs"] = t.remainingMs ? json::value(whole(*t.remainingMs)) : json::value(nullptr);
    } else {
        out["end"] = current->end ? json::value(whole(*current->end)) : json::value(nullptr);
    }
    return out;
}

json::array itemsOf(const Show& show)
{
    const Timing& t = show.timing;
    const std::vector<Item>& items = show.read->schedule.items;
    const std::optional<Millis> cursor = cursorOf(show);
    json::array out;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        const Row& row = t.rows[i];
        // rows and items are read with the same index, so the timing must have been computed from
        // this very list of items.
        json::object item{{"id", items[i].id},
                          {"plannedStart", whole(row.plannedStart - t.shift)},
                          {"plannedEnd", instantOf(row.plannedEnd, t.shift)},
                          {"start", instantOf(row.projectedStart, t.shift)},
                          {"end", instantOf(row.projectedEnd, t.shift)},
                          {"actualStart", instantOf(row.actualStart, t.shift)}};
        // Only items after the running one follow it, and only when there is a cursor, which means
        // a cue that has not ended.
        const bool follows = cursor && static_cast<int>(i) > t.index && row.projectedStart;
        // The distance from the cursor to the item's start. With the cursor at 1060000 and a start
        // at 1360000, follows is 300000.
        item["follows"] = follows ? json::value(whole(*row.projectedStart - t.shift - *cursor)) : json::value(nullptr);
        out.push_back(std::move(item));
    }
    return out;
}

json::value timerOf(const Show& show)
{
    // The figures come from show.timer, but kind, label and targets from the run's timer, so both
    // must be there.
    if (!show.timer || !show.run.timer) return nullptr;
    const Timer& timer = *show.run.timer;
    const TimerFigures& figures = *show.timer;
    json::object out{{"kind", nameOf(timer.kind)},       {"label", timer.label},       {"show", timer.show},
                     {"to", json::value_from(timer.to)}, {"running", figures.running}, {"held", figures.held}};
    // Running: counting needs one instant; stopped: the figure stays.
    if (figures.running && figures.remainingMs) {
        // A running countdown is sent as its end: at now 1000000 with 60000 left, that is 1060000,
        // which stays true as time passes.
        out["end"] = whole(show.now + *figures.remainingMs);
    } else if (figures.running) {
        // With no remaining time to count down, the start instant is sent, and the display counts
        // up from it.
        out["since"] = whole(show.now - figures.elapsedMs);
    } else {
        out["remainingMs"] = figures.remainingMs ? json::value(whole(*figures.remainingMs)) : json::value(nullptr);
        out["elapsedMs"] = whole(figures.elapsedMs);
    }
    return out;
}

}  // namespace

json::value latenessValue(const Show& show)
{
    const std::optional<Lateness> late = latenessOf(show.timing);
    if (!late) return nullptr;
    return json::object{{"ms", whole(late->ms)},
                        {"minutes", late->minutes},
                        {"status", late->status},
                        {"ended", late->ended},
                        {"text", late->text}};
}

std::optional<Millis> nextChange(const Show& show)
{
    std::optional<Millis> next;
    const auto consider = [&](std::optional<Millis> at) {
        // Keeps the earliest instant that is still ahead. Passed ones drop out: with 3 minutes
        // left and a warning of 5, the warning is over and the end is the candidate.
        if (at && *at > show.now && (!next || *at < *next)) next = at;
    };
    const Timing& t = show.timing;
    if (const std::optional<Millis> end = runningEnd(show)) {
        consider(*end - show.warnMin * 60000);
        consider(*end);
    }
    // Only in clock mode does the next item start by time alone, so in the other modes its start
    // is no candidate.
    if (t.nextIndex >= 0 && t.mode == Mode::Clock) {
        const Row& row = t.rows[static_cast<std::size_t>(t.nextIndex)];
        if (row.projectedStart) consider(*row.projectedStart - t.shift);
    }
    // A timer with nothing left gives an instant that is not after now, and consider drops it.
    if (show.timer && show.timer->running && show.timer->remainingMs) consider(show.now + *show.timer->remainingMs);
    return next;
}

json::object showView(const Show& show)
{
    const Timing& t = show.timing;
    const std::optional<Millis> next = nextChange(show);
    return json::object{
        {"revision", show.run.revision},
        {"at", whole(show.now)},
        {"problem", show.runProblem ? json::value(*show.runProblem) : json::value(nullptr)},
        {"mode", nameOf(t.mode)},
        {"phase", t.phase},
        {"held", t.held},
        {"warnMs", whole(show.warnMin * 60000)},
        {"current", currentOf(show)},
        {"next", t.nextIndex >= 0 ? json::value(t.nextIndex) : json::value(nullptr)},
        {"items", itemsOf(show)},
        {"lateness", latenessValue(show)},
        {"timer", timerOf(show)},
        {"nextChange", next ? json::value(whole(*next)) : json::value(nullptr)},
    };
}

}  // namespace marvolt::show
