// The shared table of show cases (tests/shared/show-cases.json), which the page's own tests
// read as well: the server must compute the figures that the displays compute.
#include "marvolt/show/ShowAt.hpp"

#include "marvolt/core/JsonEquality.hpp"
#include "marvolt/core/JsonReader.hpp"
#include "marvolt/show/Lateness.hpp"
#include "marvolt/show/Numbers.hpp"
#include "marvolt/show/RunActions.hpp"
#include "marvolt/show/TimeTexts.hpp"
#include "tests/show/SharedTable.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace marvolt::show {
namespace {

namespace json = boost::json;

json::value loadTable()
{
    return loadSharedTable(MARVOLT_SHOW_CASES);
}

// A bad text is recorded as a failure and read as 0. ASSERT_TRUE cannot be used here, since it
// needs a function that returns void.
Millis instantAt(const json::value& text)
{
    const std::optional<Millis> ms = parseInstant(text.as_string());
    EXPECT_TRUE(ms.has_value()) << text;
    return ms.value_or(0);
}

json::value orNull(const std::optional<double>& ms)
{
    return ms ? json::value(*ms) : json::value(nullptr);
}

json::value instantOrNull(const std::optional<Millis>& ms)
{
    return ms ? json::value(instantText(*ms)) : json::value(nullptr);
}

// A missing member and one that is not a string both give an empty text, so a step may leave out
// optional members such as "label".
std::string textOf(const json::object& step, std::string_view key)
{
    const json::value* value = step.if_contains(key);
    return value != nullptr && value->is_string() ? std::string(value->get_string()) : std::string();
}

/// One step of the table: the transport action on the run; the offset also sets the setting.
RunChange act(const Show& show, const json::object& step, json::object& settings)
{
    const std::string action = textOf(step, "action");
    const Run& run = show.run;
    // Taken before any action runs, so it describes the show as it stood at the step's time.
    const RunContext context = show.context();
    if (action == "go") return go(run, context);
    if (action == "previous") return previous(run, context);
    if (action == "jump") return jump(run, context, textOf(step, "id"));
    if (action == "hold") return hold(run, context);
    if (action == "resume") return resume(run, context);
    if (action == "toggleHold") return toggleHold(run, context);
    if (action == "addTime") return addTime(run, context, step.at("ms").to_number<double>());
    if (action == "backToClock") return backToClock(run);
    if (action == "offset") {
        // The new offset goes into the settings and counts from the next showAt on. keepReached
        // still gets the context worked out under the old offset.
        settings["scheduleOffset"] = step.at("minutes");
        return keepReached(run, context);
    }
    if (action == "timerSet") {
        const std::optional<TimerKind> kind = timerKindNamed(textOf(step, "kind"));
        // An unknown kind counts as a refused action, which the table can expect as false in
        // "applied".
        if (!kind) return std::nullopt;
        TimerRequest request{*kind, textOf(step, "label"), 0, std::nullopt, textOf(step, "show")};
        if (const json::value* length = step.if_contains("lengthMs")) request.lengthMs = length->to_number<double>();
        if (request.kind == TimerKind::Until) {
            const json::value time = step.at("time");
            // The table gives a time of day, which has to become an instant relative to the show's
            // now. The result of parseStart is dereferenced unchecked, so the table must hold a
            // valid time here.
            request.until = timeOfDayInstant(*parseStart(&time), context.now, show.nowWall);
        }
        return timerSet(run, context, request);
    }
    if (action == "timerStart") return timerStart(run, context);
    if (action == "timerHold") return timerHold(run, context);
    if (action == "timerReset") return timerReset(run, context);
    if (action == "timerShow") return timerShow(run, textOf(step, "show"));
    if (action == "timerDismiss") return timerDismiss(run);
    // An empty change is also the normal answer of a refused action, so a misspelt action has to
    // fail the test explicitly.
    ADD_FAILURE() << "unknown action " << action;
    return std::nullopt;
}

// The member names are those used in the table, since pick looks figures up by name. A figure that
// does not apply is written as null and not left out.
json::value timingOf(const Timing& t)
{
    return json::object{{"phase", t.phase},
                        {"level", t.level},
                        {"index", t.index},
                        {"nextIndex", t.nextIndex},
                        {"remainingMs", orNull(t.remainingMs)},
                        {"elapsedMs", orNull(t.elapsedMs)},
                        {"overtimeMs", orNull(t.overtimeMs)},
                        {"untilNextMs", orNull(t.untilNextMs)},
                        {"lateMs", orNull(t.lateMs)},
                        {"mode", nameOf(t.mode)},
                        {"held", t.held}};
}

// Reads show.read->schedule, so call it only once show.read->ok has been checked.
json::value currentOf(const Show& show)
{
    const std::optional<CurrentItem> current = currentItem(show.read->schedule.items, show.timing);
    if (!current) return nullptr;
    return json::object{{"index", current->index},
                        {"id", current->id},
                        {"started", instantText(current->started)},
                        {"end", instantOrNull(current->end)}};
}

json::value timerOf(const Show& show)
{
    if (!show.timer) return nullptr;
    const TimerFigures& t = *show.timer;
    // A timer without a remaining time counts up. Elapsed time is reported only for such a timer
    // and is null for the others, so a countdown shows just what remains.
    const bool up = !t.remainingMs.has_value();
    return json::object{{"remainingMs", orNull(t.remainingMs)},
                        {"elapsedMs", up ? json::value(t.elapsedMs) : json::value(nullptr)},
                        {"level", t.level},
                        {"held", t.held},
                        {"running", t.running}};
}

/// Each item's actual start as an instant, as the displays show it.
json::value actualStartsOf(const Timing& t)
{
    json::array out;
    for (const Row& row : t.rows) {
        // The shift is taken off again to get back to a real instant: with a shift of 60000, the
        // start is written one minute earlier than the row holds it. A row without an actual start
        // gives null, which keeps the positions in step with the rows.
        out.push_back(row.actualStart ? json::value(instantText(roundHalfUp(*row.actualStart - t.shift)))
                                      : json::value(nullptr));
    }
    return out;
}

// Used by both tests, so the cases and the separate readings are compared in the same form.
json::value latenessValue(const Lateness& late)
{
    return json::object{{"ms", late.ms},
                        {"minutes", late.minutes},
                        {"status", late.status},
                        {"ended", late.ended},
                        {"text", late.text}};
}

json::value latenessOrNull(const Timing& t)
{
    const std::optional<Lateness> late = latenessOf(t);
    return late ? latenessValue(*late) : json::value(nullptr);
}

/// The expected members only.
json::value pick(const json::value& actual, const json::value& expected)
{
    // Anything but a pair of objects is returned whole. Arrays are therefore compared in full, and
    // a value of the wrong kind stays visible to the comparison.
    if (!expected.is_object() || !actual.is_object()) return actual;
    json::object out;
    for (const auto& member : expected.get_object()) {
        // With {"index": 1, "held": false} seen and {"index": 1} expected, the result is {"index":
        // 1}. An expected member that was not seen becomes null.
        const json::value* value = actual.get_object().if_contains(member.key());
        out[member.key()] = pick(value != nullptr ? *value : json::value(nullptr), member.value());
    }
    return out;
}

TEST(ShowCases, TheServerComputesWhatThePageComputes)
{
    const json::value table = loadTable();
    const json::array& cases = table.at("cases").as_array();
    // Keeps a nearly empty table from passing without checking much.
    ASSERT_GT(cases.size(), 20u);
    for (const json::value& entry : cases) {
        const json::object& c = entry.as_object();
        SCOPED_TRACE(std::string(c.at("name").as_string()));
        const json::value& named = c.at("schedule");
        json::object settings;
        // A string names one of the table's shared schedules; any other value is the schedule
        // itself.
        settings["schedule"] = named.is_string() ? table.at("schedules").at(named.as_string()) : named;
        if (const json::value* given = c.if_contains("settings")) {
            // Laid over the settings after the schedule, so a member of the same name replaces
            // what is there.
            for (const auto& member : given->as_object()) settings[member.key()] = member.value();
        }
        json::array applied;
        if (const json::value* steps = c.if_contains("steps")) {
            for (const json::value& step : steps->as_array()) {
                // Each step works out the show afresh from the settings, so it sees the run and
                // the offset that earlier steps left behind.
                const Show show = showAt(settings, instantAt(step.at("at")));
                // The schedule is used only after this check. A failure here ends the whole test,
                // not just this case.
                ASSERT_TRUE(show.read->ok) << show.read->error;
                const RunChange next = act(show, step.as_object(), settings);
                // One entry for each step, false where the action was refused, so a case can
                // expect refusals too.
                applied.emplace_back(next.has_value());
                if (next) {
                    json::value schedule = settings.at("schedule");
                    // The run is stored as a member of the schedule, so a schedule that is not an
                    // object is first replaced by one with no items.
                    if (!schedule.is_object()) schedule = json::object{{"items", json::array()}};
                    schedule.as_object()["run"] = writeRun(*next);
                    settings["schedule"] = std::move(schedule);
                }
            }
        }
        // The figures are taken at the case's own time, after the last step has been stored.
        const Show show = showAt(settings, instantAt(c.at("at")));
        ASSERT_TRUE(show.read->ok) << show.read->error;
        const json::object seen{{"applied", applied},
                                {"problem", show.runProblem.has_value()},
                                {"current", currentOf(show)},
                                {"timer", timerOf(show)},
                                {"timing", timingOf(show.timing)},
                                {"run", writeRun(show.read->schedule.run)},
                                {"actualStarts", actualStartsOf(show.timing)},
                                {"lateness", latenessOrNull(show.timing)}};
        // A case is checked only for the members it lists. A name that is not in seen makes at()
        // throw, so it cannot pass unnoticed.
        for (const auto& member : c.at("expect").as_object()) {
            const json::value picked = pick(seen.at(member.key()), member.value());
            EXPECT_TRUE(core::jsonEquals(picked, member.value()))
                << member.key() << ": expected " << json::serialize(member.value()) << "\n  got "
                << json::serialize(picked);
        }
    }
}

TEST(ShowCases, LatenessReadsAsThePageReadsIt)
{
    const json::value table = loadTable();
    const json::array& readings = table.at("lateness").at("readings").as_array();
    ASSERT_GT(readings.size(), 10u);
    for (const json::value& entry : readings) {
        const json::object& row = entry.as_object();
        const json::value* ended = row.if_contains("ended");
        const double ms = row.at("ms").to_number<double>();
        // A row without "ended" is read as not ended.
        const json::value seen = latenessValue(readLateness(ms, ended != nullptr && ended->as_bool()));
        // The whole row is compared here, without pick. The expected copy therefore gets the
        // rounded "ms" and an explicit "ended", as latenessValue writes both.
        json::object expected = row;
        expected["ms"] = roundHalfUp(ms);
        expected["ended"] = ended != nullptr && ended->as_bool();
        EXPECT_TRUE(core::jsonEquals(seen, expected))
            << "expected " << json::serialize(expected) << "\n  got " << json::serialize(seen);
    }
}

}  // namespace
}  // namespace marvolt::show
