/*
 * Checks which run survives when a page sends a schedule while the server already stores one. The
 * helpers build schedules around the same two items, w and k, and differ in the run's item, its
 * revision and the message. meetStoredRun gets the stored schedule and the incoming one, and
 * returns the schedule to keep together with a flag that tells whether the stored run won. A run
 * with a higher revision, or an unchanged run, is taken as sent; otherwise the stored run stays
 * and the rest of the incoming schedule is still used.
 */
#include "marvolt/show/StoredRun.hpp"

#include "marvolt/core/JsonEquality.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace marvolt::show {
namespace {

namespace json = boost::json;

json::object items()
{
    return json::object{{"items", json::array{json::object{{"id", "w"}, {"start", "09:00"}, {"duration", 10}},
                                              json::object{{"id", "k"}, {"start", "09:10"}, {"duration", 20}}}}};
}

// The started default lets two calls with the same item and revision give equal runs; passing
// another instant makes them differ without touching the revision.
json::value cueOn(std::string_view item, std::int64_t revision, std::string_view started = "2026-12-15T09:05:00.000Z")
{
    return json::object{
        {"revision", revision}, {"mode", "cue"}, {"item", item}, {"started", started},
        {"held", nullptr},      {"pausedMs", 0}, {"addedMs", 0}, {"actual", json::object{{item, started}}},
        {"timer", nullptr}};
}

json::value scheduleWith(json::value run, std::string_view message = "")
{
    json::object schedule = items();
    schedule["version"] = 2;
    // The message is visible only if it has text, so the default stands for a schedule with no
    // message showing.
    schedule["message"] = json::object{{"text", message}, {"visible", !message.empty()}, {"blink", false}};
    schedule["run"] = std::move(run);
    return schedule;
}

const json::value& runOf(const json::value& schedule)
{
    return schedule.at("run");
}

TEST(StoredRun, APageChangeMadeOnTheStoredRunIsTaken)
{
    struct Case {
        const char* name;
        json::value stored;
        json::value incoming;
    };
    // A stored run blocks nothing if it is absent or cannot be used: revision 9 with mode "jazz"
    // does not outrank an incoming revision 2.
    const Case cases[] = {
        {"the next revision", scheduleWith(cueOn("w", 4)), scheduleWith(cueOn("k", 5))},
        {"a revision further on (a page that knows more)", scheduleWith(cueOn("w", 4)), scheduleWith(cueOn("k", 9))},
        {"the same run with another message", scheduleWith(cueOn("w", 4)), scheduleWith(cueOn("w", 4), "Hurry")},
        {"a stored schedule without a run", json::value(items()), scheduleWith(cueOn("k", 0))},
        {"a stored empty schedule", json::array(), scheduleWith(cueOn("k", 0))},
        {"a page that sends no run", scheduleWith(cueOn("w", 4)), json::value(items())},
        {"a stored run that cannot be used", scheduleWith(json::object{{"revision", 9}, {"mode", "jazz"}}),
         scheduleWith(cueOn("k", 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScheduleMeeting meeting = meetStoredRun(c.stored, c.incoming);
        EXPECT_FALSE(meeting.keptStoredRun);
        // The whole schedule is compared, so nothing may be added either: a page that sends no run
        // leaves the result without one.
        EXPECT_EQ(meeting.schedule, c.incoming);
    }
}

TEST(StoredRun, AStaleRunChangeKeepsTheStoredRunAndTakesTheRest)
{
    // An API GO made revision 6; the page held item w on revision 5 and sends 6, or sends a
    // message made on revision 5.
    const json::value stored = scheduleWith(cueOn("k", 6));
    // Carries the same number as the stored run, 6, but another item and a hold, so the revision
    // alone cannot tell the two apart.
    json::value heldOnW = cueOn("w", 6);
    heldOnW.as_object()["held"] = "2026-12-15T09:06:00.000Z";
    struct Case {
        const char* name;
        json::value incoming;
        std::int64_t revision;
    };
    // With equal revisions the kept run moves on to 7, past the number the page gave its own
    // change. Against an older 5 the stored 6 is already ahead and stays.
    const Case cases[] = {
        {"the same revision, another change", scheduleWith(heldOnW, "Hurry"), 7},
        {"an older revision", scheduleWith(cueOn("w", 5), "Hurry"), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScheduleMeeting meeting = meetStoredRun(stored, c.incoming);
        EXPECT_TRUE(meeting.keptStoredRun);
        EXPECT_EQ(runOf(meeting.schedule).at("item"), "k");
        // The stored run is kept whole: the page's hold is not mixed into it.
        EXPECT_EQ(runOf(meeting.schedule).at("held"), nullptr);
        EXPECT_EQ(runOf(meeting.schedule).at("revision"), c.revision);
        EXPECT_EQ(meeting.schedule.at("message").at("text"), "Hurry");
    }
}

TEST(StoredRun, ASecondChangeOnTopOfAStaleOneIsStaleToo)
{
    const json::value stored = scheduleWith(cueOn("k", 6));
    // The clash at 6 leaves k on revision 7.
    const ScheduleMeeting first = meetStoredRun(stored, scheduleWith(cueOn("w", 6, "2026-12-15T09:06:00.000Z")));
    ASSERT_TRUE(first.keptStoredRun);
    const ScheduleMeeting second =
        meetStoredRun(first.schedule, scheduleWith(cueOn("w", 7, "2026-12-15T09:07:00.000Z")));
    EXPECT_TRUE(second.keptStoredRun);
    EXPECT_EQ(runOf(second.schedule).at("item"), "k");
    EXPECT_EQ(runOf(second.schedule).at("revision"), 8);
}

TEST(StoredRun, AStaleScheduleWithoutTheRunningItemEndsTheCue)
{
    const json::value stored = scheduleWith(cueOn("k", 6));
    json::value incoming = scheduleWith(cueOn("w", 5));
    // items() lists k last, so pop_back takes out the very item that the stored run is on.
    incoming.as_object()["items"].as_array().pop_back();  // the page removed k
    const ScheduleMeeting meeting = meetStoredRun(stored, incoming);
    EXPECT_TRUE(meeting.keptStoredRun);
    // The stored run wins by its revision, but its item is gone from the incoming schedule, so it
    // falls back to the clock and k's entry in actual goes too.
    EXPECT_EQ(runOf(meeting.schedule).at("mode"), "clock");
    EXPECT_EQ(runOf(meeting.schedule).at("item"), nullptr);
    EXPECT_TRUE(runOf(meeting.schedule).at("actual").as_object().empty());
}

}  // namespace
}  // namespace marvolt::show
