/*
 * Checks how a run, the state of what is on now, follows changes made around it. The first test
 * edits the items through afterEdit, and the second shifts the clock through rebase. Both
 * functions return a RunChange that is empty when nothing had to change, so the tests check for
 * emptiness as well as for the new values. The helpers build stored settings as JSON and read them
 * back through showAt and readStoredSchedule.
 */
#include "marvolt/show/RunActions.hpp"
#include "marvolt/show/ShowAt.hpp"
#include "marvolt/show/TimeTexts.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace marvolt::show {
namespace {

namespace json = boost::json;

/// 09:00 welcome (10 min), 09:10 keynote (20 min), 09:30 lunch, in UTC on 2026-12-15.
json::array dayItems(double keynoteMinutes = 20)
{
    // Lunch has no duration, so the day has an open end.
    return json::array{json::object{{"id", "w"}, {"start", "09:00"}, {"duration", 10}},
                       json::object{{"id", "k"}, {"start", "09:10"}, {"duration", keynoteMinutes}},
                       json::object{{"id", "l"}, {"start", "09:30"}}};
}

Millis at(const char* text)
{
    // Dereferenced unchecked, so pass only texts that parseInstant accepts.
    return *parseInstant(text);
}

Show showOf(json::value run, const char* now)
{
    json::object schedule{{"version", 2}, {"timeZone", "UTC"}, {"items", dayItems()}, {"run", std::move(run)}};
    return showAt(json::object{{"schedule", std::move(schedule)}}, at(now));
}

std::vector<Item> itemsOf(json::array items)
{
    json::object settings{{"schedule", json::object{{"version", 2}, {"timeZone", "UTC"}, {"items", items}}}};
    return readStoredSchedule(settings)->schedule.items;
}

TEST(RunEdit, TheRunningStateFollowsAnEditOfTheItems)
{
    // At 09:15 the clock is inside the keynote, which runs from 09:10 to 09:30.
    const Show byClock = showOf(nullptr, "2026-12-15T09:15:00.000Z");
    // A new duration for the keynote, running on the clock: by cue, from its start.
    const RunChange longer = afterEdit(byClock.run, byClock.context(), itemsOf(dayItems(45)));
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->mode, Mode::Cue);
    EXPECT_EQ(longer->item, "k");
    // The start is the planned 09:10 and not the 09:15 of the edit, so five minutes of the keynote
    // already count as used.
    EXPECT_EQ(longer->started, at("2026-12-15T09:10:00.000Z"));
    EXPECT_EQ(longer->addedMs, 0);
    EXPECT_EQ(longer->revision, byClock.run.revision + 1);
    // An edit that leaves the running item as it was changes nothing.
    EXPECT_FALSE(afterEdit(byClock.run, byClock.context(), itemsOf(dayItems())));

    // The running cue's item removed: back on the clock; the actual starts of items gone go too.
    const Show byCue = showOf(writeRun(*longer), "2026-12-15T09:20:00.000Z");
    json::array withoutKeynote = dayItems();
    // Index 1 is the keynote, "k", the item that the cue points to.
    withoutKeynote.erase(withoutKeynote.begin() + 1);
    const RunChange ended = afterEdit(byCue.run, byCue.context(), itemsOf(withoutKeynote));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->mode, Mode::Clock);
    EXPECT_FALSE(ended->item);
    EXPECT_FALSE(ended->started);
    EXPECT_TRUE(ended->actual.empty());
}

TEST(RunEdit, SettingTheClockAnewMovesEveryRunningInstant)
{
    show::Run run = clockRun(3);
    // A run on the clock without a timer holds no instants, so even a shift of ten seconds yields
    // no change.
    EXPECT_FALSE(rebase(run, 10000)) << "nothing to move";
    run.mode = Mode::Cue;
    run.item = "k";
    run.started = at("2026-12-15T09:10:00.000Z");
    run.held = at("2026-12-15T09:12:00.000Z");
    setActual(run, "k", *run.started);
    Timer timer;
    timer.kind = TimerKind::Until;
    timer.until = at("2026-12-15T10:00:00.000Z");
    timer.started = at("2026-12-15T09:11:00.000Z");
    run.timer = timer;
    EXPECT_FALSE(rebase(run, 0));
    const RunChange moved = rebase(run, -2000);
    ASSERT_TRUE(moved);
    // The revision goes from 3 to 4, once for the whole shift, however many instants moved.
    EXPECT_EQ(moved->revision, 4);
    EXPECT_EQ(moved->started, at("2026-12-15T09:09:58.000Z"));
    EXPECT_EQ(moved->held, at("2026-12-15T09:11:58.000Z"));
    EXPECT_EQ(*actualOf(*moved, "k"), at("2026-12-15T09:09:58.000Z"));
    EXPECT_EQ(moved->timer->started, at("2026-12-15T09:10:58.000Z"));
    EXPECT_EQ(moved->timer->until, timer.until) << "a time of day stays";
}

}  // namespace
}  // namespace marvolt::show
