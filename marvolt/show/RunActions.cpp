/*
 * Computes the next running state for transport and timer actions without touching the one given:
 * an action copies the Run, changes the copy and returns it, or returns empty when it does not
 * apply. In Cue the run itself names the running item; on the clock it follows from the context's
 * items and timing. Holding, adding time and editing a duration therefore first turn a
 * clock-driven item into a cue through inCue, while GO, previous and jump meet in startItem. The
 * ad-hoc timer lives beside the item, so starting, ending or losing an item leaves it in place.
 */
#include "marvolt/show/RunActions.hpp"

#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/show/Numbers.hpp"

#include <algorithm>
#include <cmath>

namespace marvolt::show {

namespace {

constexpr double kHalfDayMs = kDayMs / 2;

// Takes the run by value, so the caller's state stays as it was. Call it once per change, after
// the checks that may still refuse the action.
Run bumped(Run run)
{
    ++run.revision;
    return run;
}

int indexOf(const std::vector<Item>& items, const std::string& id)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

/// The run in Cue, keeping the current item's start and end; empty when no item runs.
std::optional<Run> inCue(const Run& run, const RunContext& context)
{
    // Cue without an item is a show that has ended, so there is nothing to hold or extend.
    if (run.mode == Mode::Cue) return run.item ? std::optional<Run>(run) : std::nullopt;
    const std::optional<CurrentItem> current = currentItem(context.items, context.timing);
    if (!current) return std::nullopt;
    const std::vector<PlannedSpan> planned = plannedTimeline(context.items);
    const std::optional<double> length = cueLength(context.items, static_cast<std::size_t>(current->index), planned);
    // The revision is left alone here; the callers raise it once they know that their action
    // applies.
    Run cue = run;
    cue.mode = Mode::Cue;
    cue.item = current->id;
    cue.started = current->started;
    cue.held.reset();
    cue.pausedMs = 0;
    // The added time makes the cue end at the instant the clock showed. A start at 0, an end at
    // 360000 and a cue length of 300000 give 60000; an earlier end gives a negative value. Without
    // an end or a length it is 0.
    cue.addedMs = current->end && length ? *current->end - current->started - *length : 0;
    setActual(cue, current->id, current->started);
    return cue;
}

/// Starts item index now. The actual starts of the items after it are history from then on:
/// they have not run since, so they are dropped.
Run startItem(const Run& run, const RunContext& context, int index)
{
    const std::string& id = context.items[static_cast<std::size_t>(index)].id;
    Run next = bumped(run);
    // Jumping from item 4 back to item 1 drops the starts of items 2 and up; the start of item 1
    // is overwritten by setActual below.
    std::erase_if(next.actual, [&](const auto& entry) { return indexOf(context.items, entry.first) > index; });
    next.mode = Mode::Cue;
    next.item = id;
    next.started = context.now;
    next.held.reset();
    next.pausedMs = 0;
    next.addedMs = 0;
    setActual(next, id, context.now);
    return next;
}

/// The running item's index: -1 before the show, the item count after it, empty when unclear.
std::optional<int> runningIndex(const Run& run, const RunContext& context)
{
    const int count = static_cast<int>(context.items.size());
    if (run.mode == Mode::Cue) return run.item ? indexOf(context.items, *run.item) : count;
    if (const std::optional<CurrentItem> current = currentItem(context.items, context.timing)) return current->index;
    if (context.timing.phase == "before") return -1;
    if (context.timing.phase == "ended") return count;
    return std::nullopt;
}

}  // namespace

RunChange go(const Run& run, const RunContext& context)
{
    const std::optional<int> index = runningIndex(run, context);
    const int count = static_cast<int>(context.items.size());
    // An index of -1 passes this check, so the first GO before the show starts item 0.
    if (!index || *index >= count) return std::nullopt;
    if (*index + 1 < count) return startItem(run, context, *index + 1);
    // The last item is over. The end is stored as Cue without an item, and it still needs a start,
    // since readRun refuses a run in Cue that has none.
    Run ended = bumped(run);
    ended.mode = Mode::Cue;
    ended.item.reset();
    ended.started = context.now;
    ended.held.reset();
    ended.pausedMs = 0;
    ended.addedMs = 0;
    return ended;
}

RunChange previous(const Run& run, const RunContext& context)
{
    const std::optional<int> index = runningIndex(run, context);
    const int count = static_cast<int>(context.items.size());
    if (!index || *index < 0 || count == 0) return std::nullopt;
    // With 5 items, index 5 (ended) restarts item 4, index 2 starts item 1 and index 0 restarts
    // itself.
    return startItem(run, context, std::max(0, std::min(*index, count) - 1));
}

RunChange jump(const Run& run, const RunContext& context, const std::string& id)
{
    const int index = indexOf(context.items, id);
    if (index < 0) return std::nullopt;
    return startItem(run, context, index);
}

RunChange hold(const Run& run, const RunContext& context)
{
    std::optional<Run> cue = inCue(run, context);
    // A second hold would move the held instant forward and lose the time already waited.
    if (!cue || cue->held) return std::nullopt;
    Run next = bumped(std::move(*cue));
    next.held = context.now;
    return next;
}

RunChange resume(const Run& run, const RunContext& context)
{
    if (run.mode != Mode::Cue || !run.held) return std::nullopt;
    Run next = bumped(run);
    // Several holds add up: 2000 ms so far, held at 10000 and resumed at 13000, gives 5000. A
    // shared time before the hold counts as 0, so the total never shrinks.
    next.pausedMs = roundHalfUp(run.pausedMs + std::max(0.0, context.now - *run.held));
    next.held.reset();
    return next;
}

RunChange toggleHold(const Run& run, const RunContext& context)
{
    // An item takes precedence over the timer, whichever mode it runs in. The timer's turn comes
    // only when no item runs, and a timer that was reset is not started from here, because
    // timerHold refuses it.
    if (run.mode == Mode::Cue && run.item) return run.held ? resume(run, context) : hold(run, context);
    if (currentItem(context.items, context.timing)) return hold(run, context);
    if (run.timer) return run.timer->held ? timerStart(run, context) : timerHold(run, context);
    return std::nullopt;
}

RunChange addTime(const Run& run, const RunContext& context, double ms)
{
    std::optional<Run> cue = inCue(run, context);
    // The sum is limited, not the single step, and to the same span that readRun accepts; a larger
    // sum would make the written run unusable.
    if (!cue || std::fabs(cue->addedMs + ms) > limits::kLongestSpanMs) return std::nullopt;
    Run next = bumped(std::move(*cue));
    next.addedMs += ms;
    return next;
}

RunChange backToClock(const Run& run)
{
    if (run.mode == Mode::Clock) return std::nullopt;
    Run next = bumped(run);
    next.mode = Mode::Clock;
    // A held clock is refused by readRun, so the hold must go with the mode. The item and its
    // start stay as the point reached.
    next.held.reset();
    next.pausedMs = 0;
    next.addedMs = 0;
    return next;
}

RunChange keepReached(const Run& run, const RunContext& context)
{
    if (run.mode != Mode::Clock) return std::nullopt;
    const std::optional<CurrentItem> current = currentItem(context.items, context.timing);
    // The same item with the same start is already kept, so repeated calls do not raise the
    // revision.
    if (!current || (run.item == current->id && run.started == current->started)) return std::nullopt;
    Run next = bumped(run);
    next.item = current->id;
    next.started = current->started;
    return next;
}

RunChange afterEdit(const Run& run, const RunContext& context, const std::vector<Item>& nextItems)
{
    std::vector<std::string> ids;
    for (const Item& item : nextItems) ids.push_back(item.id);
    // The context still describes the items before the edit; only nextItems holds the new ones.
    const Run kept = keepToItems(run, ids);
    if (run.item && !kept.item) return kept;  // its item is gone
    const std::optional<CurrentItem> current = currentItem(context.items, context.timing);
    if (run.mode == Mode::Clock && current) {
        const Item& before = context.items[static_cast<std::size_t>(current->index)];
        const int after = indexOf(nextItems, before.id);
        if (after >= 0 && nextItems[static_cast<std::size_t>(after)].duration != before.duration) {
            if (std::optional<Run> cue = inCue(kept, context)) {
                cue = bumped(std::move(*cue));
                // inCue matched the end to the old duration. Zero drops that correction, so the
                // new duration counts from the unchanged start.
                cue->addedMs = 0;
                return cue;
            }
        }
    }
    if (kept == run) return std::nullopt;
    return kept;
}

RunChange rebase(const Run& run, double delta)
{
    // A hold needs no check of its own, since readRun accepts one only together with a start.
    if (delta == 0 || (!run.started && !run.timer && run.actual.empty())) return std::nullopt;
    const auto move = [delta](std::optional<Millis>& at) {
        if (at) *at += delta;
    };
    // Only instants move. Held and added times are spans and stay the same under any shift.
    Run next = bumped(run);
    move(next.started);
    move(next.held);
    for (auto& entry : next.actual) entry.second += delta;
    if (next.timer) {
        move(next.timer->started);
        move(next.timer->held);
    }
    return next;
}

RunChange timerSet(const Run& run, const RunContext& context, const TimerRequest& request)
{
    Timer timer;
    timer.kind = request.kind;
    timer.label = request.label;
    // A negative length becomes 0, and the other kinds store 0 whatever the request says.
    timer.lengthMs = request.kind == TimerKind::Down ? std::max(0.0, request.lengthMs) : 0;
    if (request.kind == TimerKind::Until) timer.until = request.until;
    timer.started = context.now;
    timer.show = request.show == "backstage" ? "backstage" : "stage";
    timer.to = request.to;
    Run next = bumped(run);
    next.timer = std::move(timer);
    return next;
}

RunChange timerStart(const Run& run, const RunContext& context)
{
    // Past this check a started timer is also held, which makes reading its held instant below
    // valid.
    if (!run.timer || (run.timer->started && !run.timer->held)) return std::nullopt;
    Run next = bumped(run);
    Timer& timer = *next.timer;
    if (!timer.started) {
        timer.started = context.now;
    } else {
        timer.pausedMs = roundHalfUp(timer.pausedMs + std::max(0.0, context.now - *timer.held));
        timer.held.reset();
    }
    return next;
}

RunChange timerHold(const Run& run, const RunContext& context)
{
    if (!run.timer || !run.timer->started || run.timer->held) return std::nullopt;
    Run next = bumped(run);
    next.timer->held = context.now;
    return next;
}

RunChange timerReset(const Run& run, const RunContext& context)
{
    if (!run.timer) return std::nullopt;
    Run next = bumped(run);
    Timer& timer = *next.timer;
    // A timer to a time of day has no full length to wait at, so it gets a new start at once.
    timer.started = timer.kind == TimerKind::Until ? std::optional<Millis>(context.now) : std::nullopt;
    timer.held.reset();
    timer.pausedMs = 0;
    return next;
}

RunChange timerShow(const Run& run, const std::string& show)
{
    if (!run.timer || run.timer->show == show) return std::nullopt;
    Run next = bumped(run);
    next.timer->show = show;
    return next;
}

RunChange timerDismiss(const Run& run)
{
    if (!run.timer) return std::nullopt;
    Run next = bumped(run);
    next.timer.reset();
    return next;
}

Millis timeOfDayInstant(int seconds, Millis now, Millis nowWall)
{
    // The wall axis counts days from midnight, so rounding down to whole days gives today's
    // midnight.
    const double midnight = std::floor(nowWall / kDayMs) * kDayMs;
    double wall = midnight + seconds * 1000.0;
    // At 00:10, a time of 23:50 lies 23 h 40 min ahead and becomes yesterday's, 20 minutes ago. At
    // 23:50, a time of 00:10 becomes tomorrow's, 20 minutes ahead. Exactly half a day always ends
    // up ahead.
    if (wall - nowWall > kHalfDayMs) {
        wall -= kDayMs;
    } else if (nowWall - wall >= kHalfDayMs) {
        wall += kDayMs;
    }
    // Takes off the distance between the wall and shared axes, so the result compares directly
    // with now.
    return wall - (nowWall - now);
}

Run keepToItems(const Run& run, const std::vector<std::string>& ids)
{
    Run next = run;
    std::erase_if(next.actual,
                  [&](const auto& entry) { return std::find(ids.begin(), ids.end(), entry.first) == ids.end(); });
    // This also applies to an item merely reached on the clock. Clearing its start and hold too
    // leaves a state that readRun accepts.
    if (run.item && std::find(ids.begin(), ids.end(), *run.item) == ids.end()) {
        next = bumped(std::move(next));
        next.mode = Mode::Clock;
        next.item.reset();
        next.started.reset();
        next.held.reset();
        next.pausedMs = 0;
        next.addedMs = 0;
    }
    return next;
}

}  // namespace marvolt::show
