#include "marvolt/show/Timing.hpp"

#include "marvolt/show/Numbers.hpp"

#include <algorithm>
#include <cmath>

namespace marvolt::show {

namespace {

/// Actual starts further than this from their planned start are from another day.
constexpr double kSameRunMs = kDayMs / 2;

using Maybe = std::optional<double>;

// Keeps an open end open: an empty value stays empty instead of becoming by.
Maybe plus(const Maybe& ms, double by)
{
    return ms ? Maybe(*ms + by) : std::nullopt;
}

// Needs a checked "YYYY-MM-DD" text, as it cuts at fixed positions. The result is midnight on the
// wall axis, not an instant of the shared clock.
double dateAnchor(const std::string& date)
{
    return utcMillis(std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2)));
}

/// The midnight on which a schedule without a date runs: the day whose run holds now, else the
/// nearer of the run that ended last and the run that starts next.
double chooseAnchor(const std::vector<PlannedSpan>& planned, double nowWall, double offsetMs)
{
    const double first = planned.front().start;
    const PlannedSpan& last = planned.back();
    const double spanEnd = last.end.value_or(last.start);
    // A run past midnight may have begun on an earlier day, so the search goes back by its length
    // in days and one more. A run from 22:00 to 02:00 ends at hour 26, which gives ceil(26 / 24) +
    // 1 = 3 days.
    const double spanDays = std::ceil(spanEnd / kDayMs) + 1;
    const double today = std::floor(nowWall / kDayMs) * kDayMs;
    Maybe holding;
    Maybe beforeAnchor, beforeEnd, afterAnchor, afterStart;
    for (double k = -spanDays; k <= 1; ++k) {
        const double anchor = today + k * kDayMs;
        const double s = anchor + offsetMs + first;
        const double e = anchor + offsetMs + spanEnd;
        // The start belongs to the run and the end does not. At 01:00 the run from 22:00 to 02:00
        // is found with k = -1, so its anchor is yesterday's midnight.
        if (s <= nowWall && nowWall < e) {
            holding = anchor;
        } else if (e <= nowWall && (!beforeEnd || e > *beforeEnd)) {
            beforeAnchor = anchor;
            beforeEnd = e;
        } else if (s > nowWall && (!afterStart || s < *afterStart)) {
            afterAnchor = anchor;
            afterStart = s;
        }
    }
    if (holding) return *holding;
    if (beforeAnchor && afterAnchor) {
        // For a run from 9:00 to 17:00, at 20:00 the end is 3 hours past and the next start 13
        // hours off, so today's run stays. At 03:00 it is 10 against 6, so the coming one is
        // taken. A tie goes to the coming run.
        return nowWall - *beforeEnd < *afterStart - nowWall ? *beforeAnchor : *afterAnchor;
    }
    return beforeAnchor ? *beforeAnchor : *afterAnchor;
}

/// An item's actual start, for an item reached in this run only: an item not reached yet has
/// not started, whatever a start before a restart says.
Maybe actualStart(const Run* run, const std::string& id, double plannedStart, double shift)
{
    const Millis* ms = run != nullptr ? actualOf(*run, id) : nullptr;
    if (ms == nullptr) return std::nullopt;
    const double wall = *ms + shift;
    return std::fabs(wall - plannedStart) < kSameRunMs ? Maybe(wall) : std::nullopt;
}

/// The figures of the current item from its start and end on the wall axis.
struct CurrentSpan {
    // The fields are filled by position in both callers, so their order must not change without
    // changing those calls.
    int index = 0;
    int count = 0;
    double start = 0;
    Maybe end;
    Maybe nextStart;
    double nowWall = 0;
    double warnMin = 0;
    double elapsedAt = 0;
    // Whether the last item's end also ends the show. True on the clock; false by cue, where
    // running over does not end the show.
    bool lastEnds = true;
};

void setCurrent(Timing& result, const CurrentSpan& span)
{
    const bool isLast = span.index == span.count - 1;
    result.index = span.index;
    result.nextIndex = isLast ? -1 : span.index + 1;
    if (span.nextStart) result.untilNextMs = *span.nextStart - span.nowWall;
    const double elapsed = span.elapsedAt - span.start;
    if (!span.end) {
        result.phase = "running";
        result.level = "normal";
        result.elapsedMs = elapsed;
        result.main = MainFigure{true, elapsed};
    } else if (span.elapsedAt < *span.end) {
        const double remaining = *span.end - span.elapsedAt;
        const bool warn = span.warnMin > 0 && remaining <= span.warnMin * 60000;
        result.phase = "running";
        result.level = warn ? "warning" : "normal";
        result.remainingMs = remaining;
        result.elapsedMs = elapsed;
        result.main = MainFigure{false, remaining};
    } else {
        const double over = span.elapsedAt - *span.end;
        const bool ends = isLast && span.lastEnds;
        const bool counting = !ends || over < kEndedOvertimeLimitMs;
        result.phase = ends ? "ended" : "overtime";
        result.level = counting ? "overtime" : "idle";
        result.elapsedMs = elapsed;
        result.overtimeMs = over;
        if (counting) result.main = MainFigure{true, over};
    }
}

Timing cueTiming(Timing result, const TimingInput& in, const std::vector<PlannedSpan>& planned)
{
    const Run& run = *in.run;
    const std::vector<Item>& items = in.items;
    result.mode = Mode::Cue;
    const int count = static_cast<int>(items.size());
    const bool ended = !run.item;
    int index = count - 1;
    if (!ended) {
        index = static_cast<int>(
            std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == *run.item; }) -
            items.begin());
    }
    const double shift = result.shift;
    const double startWall = *run.started + shift;
    const PlannedSpan& own = planned[static_cast<std::size_t>(index)];
    const double anchor =
        in.date ? dateAnchor(*in.date)
                : roundHalfUp((startWall - (ended ? own.end.value_or(own.start) : own.start)) / kDayMs) * kDayMs;
    result.anchor = anchor;
    std::vector<Maybe> lengths;
    for (std::size_t i = 0; i < items.size(); ++i) lengths.push_back(cueLength(items, i, planned));
    Maybe endWall;
    if (ended) {
        result.phase = "ended";
        result.level = "idle";
        result.index = index;
        result.nextIndex = -1;
    } else {
        result.held = run.held.has_value();
        // Time held counts as if the item had started that much later.
        const double heldFor = run.pausedMs + (run.held ? in.now - *run.held : 0);
        const Maybe& length = lengths[static_cast<std::size_t>(index)];
        if (length) endWall = startWall + heldFor + *length + run.addedMs;
        setCurrent(result, {index, count, startWall + heldFor, endWall, std::nullopt, in.nowWall, in.warnMin,
                            in.nowWall, false});
    }

    // Where the next item can start; used only while an item runs.
    double cursor = std::max(endWall.value_or(in.nowWall), in.nowWall);
    for (int i = 0; i < count; ++i) {
        const PlannedSpan& p = planned[static_cast<std::size_t>(i)];
        Row row;
        row.plannedStart = anchor + p.start;
        row.plannedEnd = plus(p.end, anchor);
        if (i <= index || ended) {
            row.actualStart = actualStart(&run, items[static_cast<std::size_t>(i)].id, anchor + p.start, shift);
        }
        if (i < index || ended) {
            row.projectedStart = row.actualStart;
        } else if (i == index) {
            row.projectedStart = startWall;
            row.projectedEnd = endWall;
            row.actualStart = startWall;
        } else {
            const double before =
                planned[static_cast<std::size_t>(i - 1)].start + lengths[static_cast<std::size_t>(i - 1)].value_or(0);
            row.projectedStart = cursor + std::max(0.0, p.start - before);
            row.projectedEnd = plus(lengths[static_cast<std::size_t>(i)], *row.projectedStart);
            cursor = row.projectedEnd.value_or(*row.projectedStart);
        }
        result.rows.push_back(row);
    }
    // A finished item ends where the next one started.
    for (int i = 0; i < count; ++i) {
        if (i < index || ended) {
            result.rows[static_cast<std::size_t>(i)].projectedEnd =
                i + 1 < count ? result.rows[static_cast<std::size_t>(i + 1)].actualStart : Maybe(startWall);
        }
    }
    if (ended) result.rows[static_cast<std::size_t>(index)].projectedEnd = startWall;
    if (result.nextIndex >= 0) {
        const Row& next = result.rows[static_cast<std::size_t>(result.nextIndex)];
        result.untilNextMs = *next.projectedStart - in.nowWall;
    }
    // How late: the running item's actual start against its planned start; after the last item,
    // the end against the planned end (none for a last item without one).
    const Row& runningRow = result.rows[static_cast<std::size_t>(index)];
    if (!ended) {
        result.lateMs = startWall - runningRow.plannedStart;
    } else if (runningRow.plannedEnd) {
        result.lateMs = startWall - *runningRow.plannedEnd;
    }
    return result;
}

}  // namespace

// Puts the starts on one rising axis. The items carry only a time of day, so their order tells the
// day.
std::vector<PlannedSpan> plannedTimeline(const std::vector<Item>& items)
{
    std::vector<double> starts;
    int day = 0;
    std::optional<int> previous;
    for (const Item& item : items) {
        // A start earlier than the one before means midnight was crossed: 23:30 then 00:15 puts
        // the second at 86400000 + 900000 = 87300000. Equal starts stay on the same day.
        if (previous && item.startSec < *previous) ++day;
        previous = item.startSec;
        starts.push_back(day * kDayMs + item.startSec * 1000.0);
    }
    std::vector<PlannedSpan> planned;
    for (std::size_t i = 0; i < items.size(); ++i) {
        PlannedSpan span;
        span.start = starts[i];
        if (i + 1 < items.size()) span.nextStart = starts[i + 1];
        const Maybe byDuration =
            items[i].duration ? Maybe(span.start + roundHalfUp(*items[i].duration * 60000)) : std::nullopt;
        span.end = byDuration ? byDuration : span.nextStart;
        // An item never reaches into the next one on the clock: 9:00 for 40 minutes with the next
        // at 9:30 ends at 9:30. Only a last item without a duration has no end.
        if (span.end && span.nextStart) span.end = std::min(*span.end, *span.nextStart);
        planned.push_back(span);
    }
    return planned;
}

// Unlike the planned end, a given duration is not cut at the next start, because by cue the next
// item waits: 40 minutes stay 40 even if the next is planned after 30. Empty only for a last item
// without a duration.
std::optional<double> cueLength(const std::vector<Item>& items, std::size_t index,
                                const std::vector<PlannedSpan>& planned)
{
    const Item& item = items[index];
    if (item.duration) return roundHalfUp(*item.duration * 60000);
    const PlannedSpan& p = planned[index];
    return p.nextStart ? Maybe(*p.nextStart - p.start) : std::nullopt;
}

Timing computeTiming(const TimingInput& in)
{
    const double offset = roundHalfUp(in.offsetMin * 60000);
    Timing result;
    result.shift = in.nowWall - in.now;
    if (in.items.empty()) return result;

    const std::vector<PlannedSpan> planned = plannedTimeline(in.items);
    if (in.run != nullptr && in.run->mode == Mode::Cue) return cueTiming(std::move(result), in, planned);

    const double anchor = in.date ? dateAnchor(*in.date) : chooseAnchor(planned, in.nowWall, offset);
    const double rel = in.nowWall - anchor - offset;  // now on the planned axis
    result.anchor = anchor;
    // On the clock every item moves by the offset: before, during and after the show.
    result.lateMs = offset;
    auto at = [&](const Maybe& ms) { return plus(ms, anchor + offset); };

    int index = -1;
    for (std::size_t i = 0; i < planned.size() && planned[i].start <= rel; ++i) index = static_cast<int>(i);

    // An item reached on the clock stays reached, whatever the offset says since.
    const Run* run = in.run;
    int reached = -1;
    if (run != nullptr && run->item && run->started) {
        for (std::size_t i = 0; i < in.items.size(); ++i) {
            if (in.items[i].id == *run->item) {
                reached = static_cast<int>(i);
                break;
            }
        }
    }
    const Maybe reachedAt = run != nullptr ? plus(run->started, result.shift) : std::nullopt;
    const bool pinned = reached > index && *reachedAt <= in.nowWall &&
                        std::fabs(*reachedAt - *at(planned[static_cast<std::size_t>(reached)].start)) < kSameRunMs;
    if (pinned) index = reached;

    if (index < 0) {
        const double until = planned.front().start - rel;
        result.phase = "before";
        result.level = "normal";
        result.nextIndex = 0;
        result.untilNextMs = until;
        result.main = MainFigure{false, until};
    } else {
        const PlannedSpan& p = planned[static_cast<std::size_t>(index)];
        setCurrent(result, {index, static_cast<int>(in.items.size()), pinned ? *reachedAt : *at(p.start), at(p.end),
                            at(p.nextStart), in.nowWall, in.warnMin, in.nowWall, true});
    }

    for (std::size_t i = 0; i < planned.size(); ++i) {
        const PlannedSpan& p = planned[i];
        Row row;
        row.plannedStart = anchor + p.start;
        row.plannedEnd = plus(p.end, anchor);
        row.projectedStart = pinned && static_cast<int>(i) == index ? reachedAt : at(p.start);
        row.projectedEnd = at(p.end);
        if (result.phase == "ended" || static_cast<int>(i) <= index) {
            row.actualStart = actualStart(run, in.items[i].id, anchor + p.start, result.shift);
        }
        result.rows.push_back(row);
    }
    return result;
}

std::optional<CurrentItem> currentItem(const std::vector<Item>& items, const Timing& timing)
{
    if (timing.index < 0 || timing.phase == "empty" || timing.phase == "before") return std::nullopt;
    if (timing.phase == "ended" && (timing.mode == Mode::Cue || !timing.main)) return std::nullopt;
    const Row& row = timing.rows[static_cast<std::size_t>(timing.index)];
    CurrentItem current;
    current.index = timing.index;
    current.id = items[static_cast<std::size_t>(timing.index)].id;
    current.started = roundHalfUp(*row.projectedStart - timing.shift);
    if (row.projectedEnd) current.end = roundHalfUp(*row.projectedEnd - timing.shift);
    return current;
}

TimerFigures timerTiming(const Timer& timer, Millis now)
{
    TimerFigures out;
    const double at = timer.held.value_or(now);
    out.elapsedMs = timer.started ? std::max(0.0, at - *timer.started - timer.pausedMs) : 0;
    out.running = timer.started && !timer.held;
    out.held = timer.held.has_value();
    if (timer.kind == TimerKind::Up) {
        out.main = MainFigure{true, out.elapsedMs};
        return out;
    }
    const double remaining =
        timer.kind == TimerKind::Down ? timer.lengthMs - out.elapsedMs : *timer.until - at + timer.pausedMs;
    out.remainingMs = remaining;
    out.main = remaining > 0 ? MainFigure{false, remaining} : MainFigure{true, -remaining};
    out.level = remaining > 0 ? "normal" : "overtime";
    return out;
}

}  // namespace marvolt::show
