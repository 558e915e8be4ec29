/*
 * Sends messages through real socket handlers to check the bounds on records, on the size of
 * settings and schedules, and on broadcasts. A Display passes JSON to its handler, and whatever
 * the channel sends back or broadcasts lands in that display's recording transport. Config, client
 * list, clock and limits belong to the fixture and are shared by all connections of one test. A
 * test sets its limits before opening the connections that are to meet them.
 */
#include "marvolt/channel/MarvoltSocketHandler.hpp"

#include "ChannelTestSupport.hpp"

#include <string>

namespace marvolt::channel {
namespace {

using testing::ChannelTest;
using testing::Display;
using testing::Events;
using testing::kRegistrationReplies;
namespace json = boost::json;

std::size_t countOf(const Display& display, std::string_view event)
{
    // Kept in a local because events() builds a new vector on each call, and both iterators must
    // come from the same one.
    const Events events = display.events();
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

class RecordLimits : public ChannelTest {};

TEST_F(RecordLimits, OneConnectionMakesAHandfulOfRecordsAndTheRestIsRefusedInSilence)
{
    const Display flooder = connect();
    for (std::size_t i = 0; i < limits.recordsPerConnection; ++i) {
        flooder.send("init", json::object{{"name", "flood"}});
    }
    // The bound is reached here. The three further inits must leave this count unchanged, which
    // shows that not even an error is sent back.
    const std::size_t answered = flooder.transport->received.size();
    for (int i = 0; i < 3; ++i) {
        flooder.send("init", json::object{{"name", "flood"}});
    }
    EXPECT_EQ(clientList.clients.size(), limits.recordsPerConnection);
    EXPECT_EQ(flooder.transport->received.size(), answered);
    EXPECT_EQ(countOf(flooder, "client-settings"), limits.recordsPerConnection);

    // Taking its own record back makes no new record, and is answered.
    const json::value id = flooder.transport->received[1].data.at("id");
    // Clears the earlier replies, so the single client-settings counted below belongs to this
    // init.
    flooder.forget();
    flooder.send("init", json::object{{"id", id}});
    EXPECT_EQ(countOf(flooder, "client-settings"), 1u);
    EXPECT_EQ(clientList.clients.size(), limits.recordsPerConnection);
}

TEST_F(RecordLimits, TheCloseMarksEveryRecordOfTheConnection)
{
    const Display flooder = connect();
    const Display watcher = registered("10.0.0.9");
    for (int i = 0; i < 3; ++i) {
        // An init without an id makes a new record, so one connection now owns three; with the
        // watcher's own that makes the four expected below.
        flooder.send("init", json::object{{"name", "flood"}});
    }
    flooder.handler->onClose();
    const json::array& list = watcher.last().data.as_array();
    ASSERT_EQ(list.size(), 4u);
    for (const json::value& record : list) {
        // Compares two truths: the disconnected mark must be null for the watcher's record and set
        // for all the others.
        EXPECT_EQ(record.at("disconnected").is_null(), record.at("ip") == "10.0.0.9") << json::serialize(record);
    }
}

TEST_F(RecordLimits, AtTheBoundTheLongestDisconnectedRecordMakesRoom)
{
    limits.records = 3;
    const Display first = registered("10.0.0.1");
    const Display second = registered("10.0.0.2");
    const Display third = registered("10.0.0.3");
    second.handler->onClose();
    // Sets the two closing times apart, so that the second display is clearly the one gone
    // longest.
    clock.current += std::chrono::seconds{1};
    first.handler->onClose();
    registered("10.0.0.4");
    ASSERT_EQ(clientList.clients.size(), 3u);
    EXPECT_EQ(clientList.clients[0]->ip, "10.0.0.1");
    EXPECT_EQ(clientList.clients[1]->ip, "10.0.0.3");
    // With every record connected, a display is never refused.
    registered("10.0.0.5");
    // The fifth display took the place of the first, the last disconnected record. Now all three
    // are connected, so this one raises the count to four, past the bound of three.
    registered("10.0.0.6");
    EXPECT_EQ(clientList.clients.size(), 4u);
}

TEST_F(RecordLimits, OversizedSettingsAreRefusedWholeAndNothingIsSent)
{
    const Display sender = connect();
    const Display target = registered();
    const json::value id(recordOf(target).id);
    struct Case {
        json::object update;
        bool taken;
    };
    // A name may have 256 characters but not 257. In the second row the name alone would fit, but
    // the oversized showClock refuses the whole update.
    const Case cases[] = {
        {{{"name", std::string(257, 'x')}}, false},
        {{{"name", "ok"}, {"showClock", json::array(200, json::value(1))}}, false},
        {{{"name", std::string(256, 'x')}}, true},
        {{{"name", "\xc3\xa9\xc3\xa9"}}, true},
    };
    for (const Case& c : cases) {
        target.forget();
        json::object update = c.update;
        update["id"] = id;
        sender.send("client_admin_update", update);
        const Events expected = c.taken ? Events{"client-settings", "clients"} : Events{};
        EXPECT_EQ(target.events(), expected) << json::serialize(update);
        if (c.taken) {
            EXPECT_EQ(recordOf(target).name, c.update.at("name"));
        }
    }
}

TEST_F(RecordLimits, InitKeepsTheSettingsThatFitAndStillRegisters)
{
    const Display display = connect();
    display.send("init", json::object{{"name", std::string(300, 'n')}, {"showClock", true}});
    EXPECT_EQ(display.events(), kRegistrationReplies);
    const registry::Client& record = recordOf(display);
    // The name that was too long is dropped and the record falls back to its id as name, while
    // showClock from the same message is kept. An admin update would have been refused whole.
    EXPECT_EQ(record.name, json::value(record.id));
    EXPECT_EQ(record.showClock, json::value(true));
}

TEST_F(RecordLimits, AScheduleWhoseFileFormIsTooLargeIsRefused)
{
    limits.scheduleFileBytes = 200;
    const Display sender = registered();
    const Display other = registered();
    // Small on the wire, large in the file: every level adds four blanks to every line.
    json::value nested = json::array{1, 2, 3};
    // Twenty wraps around [1,2,3] make 47 characters of compact JSON. In the file each number lies
    // at least 21 levels deep, which is 84 blanks before each of the three and already 252 against
    // a limit of 200.
    for (int level = 0; level < 20; ++level) {
        nested = json::array{nested};
    }
    sender.send("schedule_update", nested);
    EXPECT_TRUE(other.transport->received.empty());
    EXPECT_EQ(config.get("schedule"), json::array());
    sender.send("schedule_update", json::array{"fits"});
    EXPECT_EQ(other.events(), Events{"schedule"});
}

class BroadcastLimits : public ChannelTest {
protected:
    // Runs after the base constructor, which copied the default burst into broadcastStart, so both
    // have to be set again. At 0.001 a second a new token takes 1000 seconds, so none arrives
    // during a test.
    BroadcastLimits()
    {
        limits.broadcastBurst = 3;
        limits.broadcastStart = 3;
        limits.broadcastsPerSecond = 0.001;
    }
    // Merged broadcasts wait on this loop, so they stay pending until a test calls this; three
    // times the delay leaves room for the timer to fire.
    void runMerged() { loop.run_for(limits.mergedBroadcastTime * 3); }
};

TEST_F(BroadcastLimits, PastTheBurstTheOthersGetOneMergedList)
{
    const Display watcher = registered("10.0.0.9");
    const Display sender = connect();
    const json::value id(recordOf(watcher).id);
    // The sender has not registered and still has all three tokens: three lists go out at once and
    // the other seven changes share one, four in all. The last change, i = 9, sets showClock to
    // false.
    for (int i = 0; i < 10; ++i) {
        sender.send("client_admin_update", json::object{{"id", id}, {"showClock", i % 2 == 0}});
    }
    // Each change is stored, and the display it names is told of each.
    EXPECT_EQ(recordOf(watcher).showClock, json::value(false));
    EXPECT_EQ(countOf(watcher, "client-settings"), 10u);
    EXPECT_EQ(countOf(watcher, "clients"), 3u);
    runMerged();
    EXPECT_EQ(countOf(watcher, "clients"), 4u);
    EXPECT_EQ(watcher.last().data.at(0).at("showClock"), json::value(false));
}

TEST_F(BroadcastLimits, PastTheBurstAnInitsRepliesKeepTheirOrder)
{
    const Display watcher = registered("10.0.0.9");
    const Display display = registered();
    const json::value id(recordOf(display).id);
    display.forget();
    watcher.forget();
    for (int i = 0; i < 6; ++i) {
        display.send("init", json::object{{"id", id}});
    }
    Events expected;
    for (int i = 0; i < 6; ++i) {
        expected.insert(expected.end(), kRegistrationReplies.begin(), kRegistrationReplies.end());
    }
    // The display's own replies are complete for all six inits, so the budget holds back only what
    // goes to others.
    EXPECT_EQ(display.events(), expected);
    // Its registration took one of the three; two more went out at once.
    EXPECT_EQ(countOf(watcher, "clients"), 2u);
    runMerged();
    EXPECT_EQ(countOf(watcher, "clients"), 3u);
}

TEST_F(BroadcastLimits, MergedSchedulesSkipTheirSenderAndCarryTheLatest)
{
    const Display sender = registered();
    const Display other = registered("10.0.0.9");
    for (int i = 0; i < 6; ++i) {
        sender.send("schedule_update", json::array{i});
    }
    // Registration used one token, so schedules 0 and 1 go out at once, and 2 to 5 merge into one
    // message carrying the last.
    EXPECT_EQ(countOf(other, "schedule"), 2u);
    runMerged();
    EXPECT_EQ(countOf(other, "schedule"), 3u);
    EXPECT_EQ(other.last().data, json::array{5});
    // The merged message is sent later from the loop, yet it still has to leave out the display
    // that caused it.
    EXPECT_TRUE(sender.transport->received.empty());
}

TEST_F(BroadcastLimits, IdentifyDrawsNothingFromTheBudget)
{
    const Display sender = registered();
    const Display other = registered("10.0.0.9");
    const json::value id(recordOf(other).id);
    for (int i = 0; i < 10; ++i) {
        sender.send("client_identify", json::object{{"id", id}});
    }
    // Registration left two tokens. Had the ten identifies drawn on them, this sync would be held
    // back, and the loop is not run here to deliver it later.
    sender.send("force_time_sync", nullptr);
    EXPECT_EQ(countOf(other, "client-identify"), 10u);
    EXPECT_EQ(countOf(other, "time-sync"), 1u);
}

}  // namespace
}  // namespace marvolt::channel
