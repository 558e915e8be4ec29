/*
 * Drives a socket handler through recording transports and checks what each display receives, what
 * the settings store holds and how client records change. A message goes in through a display's
 * send, and its effects show in the fixture's shared config, clientList and clock, or as events on
 * the transports. A display from connect has no record until it sends init, so broadcasts pass it
 * by, while one from registered has a record and hears them. Tests whose setup itself causes
 * traffic call forgetAll before the step under test, so that the exact event lists hold only what
 * that step caused.
 */
#include "marvolt/channel/MarvoltSocketHandler.hpp"

#include "ChannelTestSupport.hpp"

#include "marvolt/core/TimeText.hpp"

#include <regex>

namespace marvolt::channel {
namespace {

using testing::ChannelTest;
using testing::Display;
namespace json = boost::json;
using namespace std::chrono;

class SocketHandler : public ChannelTest {};

TEST_F(SocketHandler, OpenGivesARandomVersion4UuidAndSendsNothing)
{
    const Display a = connect();
    const Display b = connect();
    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
    // variant. Letters must be lower case.
    const std::regex uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(a.id(), uuid4)) << a.id();
    EXPECT_TRUE(std::regex_match(b.id(), uuid4)) << b.id();
    EXPECT_NE(a.id(), b.id());
    EXPECT_EQ(a.handler->peerAddress(), "10.0.0.5");
    EXPECT_TRUE(a.transport->received.empty());
    // Opening a connection adds no client record; that takes an init message.
    EXPECT_TRUE(clientList.clients.empty());
}

struct NameCase {
    const char* event;
    bool reachesHandler;
};

class EventNames : public SocketHandler, public ::testing::WithParamInterface<NameCase> {};

TEST_P(EventNames, MatchWithHyphensForUnderscoresAndExactCase)
{
    const Display display = connect();
    // Seeded straight into the map, so a name that reaches no handler leaves a value that can be
    // told from the one sent.
    config.config["schedule"] = "before";
    display.send(GetParam().event, json::value("after"));
    EXPECT_EQ(config.get("schedule"), json::value(GetParam().reachesHandler ? "after" : "before")) << GetParam().event;
    EXPECT_TRUE(display.transport->received.empty());
}

// Underscores count as hyphens, so schedule_update and schedule-update are one name. Nothing else
// is evened out: a capital, an added prefix, an inner space or a trailing space makes a different
// name, which is dropped without a reply.
INSTANTIATE_TEST_SUITE_P(Names, EventNames,
                         ::testing::Values(NameCase{"schedule_update", true}, NameCase{"schedule-update", true},
                                           NameCase{"Schedule_update", false}, NameCase{"SCHEDULE-UPDATE", false},
                                           NameCase{"event_schedule_update", false}, NameCase{"schedule update", false},
                                           NameCase{"schedule_update ", false}, NameCase{"", false}));

TEST_F(SocketHandler, MixedSeparatorsReachTheSameHandler)
{
    // Only the observer is registered. The sender has no record, which shows that an event is
    // acted on without one.
    const Display observer = registered();
    const Display sender = connect();
    for (const char* name : {"force-time-sync", "force_time_sync", "force-time_sync", "force_time-sync"}) {
        sender.send(name, nullptr);
    }
    EXPECT_EQ(observer.events(), (std::vector<std::string>{"time-sync", "time-sync", "time-sync", "time-sync"}));
}

TEST_F(SocketHandler, MissingDataArrivesAsAnEmptyArrayAndNullAsNull)
{
    const Display display = connect();
    // An unset schedule reads as an empty array, so without this value the first check would pass
    // even if the message were ignored.
    config.config["schedule"] = "before";
    display.send(R"({"event":"schedule-update"})");
    EXPECT_EQ(config.get("schedule"), json::array());

    display.send(R"({"event":"schedule-update","data":null})");
    EXPECT_EQ(config.get("schedule"), json::value(nullptr));

    // The position of event among the members does not matter, and an unknown member is passed
    // over.
    display.send(R"({"data":1,"other":2,"event":"schedule-update"})");
    EXPECT_EQ(config.get("schedule"), json::value(1));
}

TEST_F(SocketHandler, IgnoresMessagesThatAreNotAnEventObject)
{
    const Display observer = registered();
    const Display display = connect();
    // The list runs from text that is no JSON, through JSON of the wrong shape, to a well-formed
    // envelope with an unknown event. Trailing text after a complete object spoils the whole
    // message, and so does 1e400, which is beyond the range of a double.
    for (const char* message :
         {"", "not json", "{\"event\":\"schedule-update\",", R"({"event":"schedule-update"} x)",
          R"(["schedule-update", 1])", R"("schedule-update")", "{}", R"({"data":1})", R"({"event":null,"data":1})",
          R"({"event":7,"data":1})", R"({"event":["schedule-update"],"data":1})",
          R"({"event":"schedule-update","data":1e400})", R"({"event":"nothing-like-it","data":1})"}) {
        EXPECT_NO_THROW(display.send(message)) << message;
    }
    EXPECT_TRUE(display.transport->received.empty());
    EXPECT_TRUE(observer.transport->received.empty());
    EXPECT_EQ(config.get("schedule"), json::array());
    // No settings file appears, so none of the messages got as far as a save.
    EXPECT_FALSE(std::filesystem::exists(*config.configFile));

    // A valid message on the same connection still works after all the bad ones.
    display.send("schedule-update", json::value("next"));
    EXPECT_EQ(config.get("schedule"), json::value("next"));
    EXPECT_EQ(observer.events(), std::vector<std::string>{"schedule"});
}

TEST_F(SocketHandler, DecodesNumbersExactly)
{
    const Display display = connect();
    // Doubles of this size lie about 5.7e-14 apart, so a parser that rounds carelessly would give
    // a neighbour of the first number. The other two check that 7 stays an integer and 7.0 a
    // double, although they are equal in value.
    display.send(R"({"event":"schedule_update","data":[449.65000000000003, 7, 7.0]})");
    // Held in a local because stored refers into it.
    const json::value schedule = config.get("schedule");
    const json::array& stored = schedule.as_array();
    EXPECT_EQ(stored[0], json::value(449.65000000000003));
    EXPECT_TRUE(stored[1].is_int64());
    EXPECT_TRUE(stored[2].is_double());
}

TEST_F(SocketHandler, AFailingHandlerLeavesTheConnectionUsable)
{
    const Display observer = registered();
    const Display display = connect();
    const auto writable = config.configFile;
    // The folder does not exist, so the save fails after the handler has already changed the map.
    config.configFile = (folder / "missing-folder" / "marvolt.conf").string();

    EXPECT_NO_THROW(display.send("schedule_update", json::value("kept in memory")));
    EXPECT_EQ(config.get("schedule"), json::value("kept in memory"));
    // A change that could not be saved is not announced to the others. The sender alone is told,
    // first with refused and then with schedule.
    EXPECT_TRUE(observer.transport->received.empty());
    EXPECT_EQ(display.events(), (std::vector<std::string>{"refused", "schedule"}));

    config.configFile = writable;
    display.send("schedule_update", json::value("saved"));
    EXPECT_EQ(observer.events(), std::vector<std::string>{"schedule"});
}

TEST_F(SocketHandler, SendReportsAClosedConnection)
{
    Display display = connect();
    const auto text = std::make_shared<const std::string>(R"({"event":"x","data":null})");
    EXPECT_TRUE(display.handler->send("x", text));

    display.transport->open = false;
    EXPECT_FALSE(display.handler->send("x", text));
    display.transport->open = true;
    // The failed send above is remembered by the handler, so a transport that accepts writes again
    // does not revive it.
    EXPECT_FALSE(display.handler->send("x", text));  // closed stays closed

    auto goneSink = std::make_shared<testing::RecordingSink>();
    MarvoltSocketHandler gone(hub, goneSink, "10.0.0.5");
    // Drops the test's own reference to the sink, so send has to cope with a transport that no
    // longer exists.
    goneSink.reset();
    EXPECT_FALSE(gone.send("x", text));

    Display closing = connect();
    // Here the transport still accepts writes; onClose by itself is enough to stop sending.
    closing.handler->onClose();
    EXPECT_FALSE(closing.handler->send("x", text));
    EXPECT_TRUE(closing.transport->received.empty());
}

TEST_F(SocketHandler, CloseMarksTheRecordAndTellsTheOthers)
{
    const Display first = registered();
    const Display closing = registered();
    const Display last = registered();
    const Display stranger = connect();
    registry::Client& record = recordOf(closing);

    // Moves the clock away from the time of registration, so the check below can only match the
    // moment of the close.
    clock.current += 5s;
    closing.handler->onClose();

    EXPECT_EQ(record.disconnected, clock.current);
    for (const Display* display : {&first, &last}) {
        // An assertion that stops the test, since last needs at least one received message.
        ASSERT_EQ(display->events(), std::vector<std::string>{"clients"});
        EXPECT_EQ(display->last().data, json::value(clientList.exportClients()));
        // Index 1 is the closing display, the second of three to register. Its record stays in the
        // exported list, with the time of the close.
        EXPECT_EQ(display->last().data.at(1).at("disconnected"), json::value(core::writeTimeText(clock.current)));
    }
    EXPECT_TRUE(closing.transport->received.empty());
    EXPECT_TRUE(stranger.transport->received.empty());
    // One export, serialised once, shared by both.
    EXPECT_EQ(first.transport->texts[0], last.transport->texts[0]);
}

TEST_F(SocketHandler, CloseWithoutARecordMarksNothingAndStillTellsEveryone)
{
    const Display a = registered();
    const Display b = registered();
    const Display unregistered = connect();
    // An init with null data creates no record, so the close has nothing to mark, yet the client
    // list still goes out.
    unregistered.send("init", nullptr);
    forgetAll();

    unregistered.handler->onClose();
    EXPECT_EQ(a.events(), std::vector<std::string>{"clients"});
    EXPECT_EQ(b.events(), std::vector<std::string>{"clients"});
    for (const auto& client : clientList.clients) {
        EXPECT_FALSE(client->disconnected);
    }
}

TEST_F(SocketHandler, CloseOfATakenOverConnectionMarksNothing)
{
    const Display old = registered("10.0.0.7");
    const std::string id = recordOf(old).id;
    const Display newer = connect("10.0.0.7");
    // Sending the known id from the same peer address attaches the existing record to the newer
    // connection instead of adding another.
    newer.send("init", json::object{{"id", id}});
    forgetAll();

    old.handler->onClose();
    registry::Client& record = *clientList.getClient(json::value(id));
    // The record now carries the newer connection's socketId. A late close of the old connection
    // must not mark it, or a display that is still connected would be listed as gone.
    EXPECT_FALSE(record.disconnected);
    EXPECT_EQ(record.socketId, newer.id());
    EXPECT_EQ(newer.events(), std::vector<std::string>{"clients"});
    EXPECT_TRUE(old.transport->received.empty());
}

TEST_F(SocketHandler, TwoRecordsOnOneConnection)
{
    const Display observer = registered();
    const Display twice = connect();
    // Neither init names an id, so each one adds a record: the observer is at index 0 and these
    // two at 1 and 2.
    twice.send("init", json::object{{"name", "one"}});
    twice.send("init", json::object{{"name", "two"}});
    ASSERT_EQ(clientList.clients.size(), 3u);
    registry::Client& one = *clientList.clients[1];
    registry::Client& two = *clientList.clients[2];
    forgetAll();

    twice.send("schedule-update", json::value("s"));
    EXPECT_EQ(observer.events(), std::vector<std::string>{"schedule"});
    // The sender is left out of its own schedule broadcast, even with two records on the
    // connection.
    EXPECT_TRUE(twice.transport->received.empty());

    // The close marks both: a record left connected would never be swept away.
    twice.handler->onClose();
    EXPECT_TRUE(one.disconnected);
    EXPECT_TRUE(two.disconnected);
}

TEST_F(SocketHandler, BroadcastGoesOnPastAClosedConnection)
{
    const Display a = registered();
    const Display b = registered();
    const Display c = registered();
    // This display sits between the other two in registration order, so a broadcast that stopped
    // at the failure would never reach the third.
    b.transport->open = false;  // closed, and its close not yet handled
    clock.current += 2s;

    a.send("schedule-update", json::value("x"));
    a.send("force-time-sync", nullptr);

    // The failed write itself marks the record, at the time of the send, without waiting for
    // onClose.
    EXPECT_EQ(recordOf(b).disconnected, clock.current);
    EXPECT_EQ(c.events(), (std::vector<std::string>{"schedule", "time-sync"}));
    // A schedule change is not echoed to its sender, but a forced time sync goes to everyone, the
    // sender included.
    EXPECT_EQ(a.events(), std::vector<std::string>{"time-sync"});
    EXPECT_TRUE(b.transport->received.empty());
}

TEST_F(SocketHandler, SendOperationsSkipDisconnectedRecords)
{
    const Display a = registered();
    const Display b = registered();
    registry::Client& record = recordOf(b);
    // Only the record is marked; the transport still accepts writes. If a message is held back, it
    // is because of the record's state.
    record.setDisconnected(clock.current);

    a.handler->sendMessageToClient(record, "client-identify", nullptr);
    a.handler->sendMessageToAll("config", json::object{});
    EXPECT_TRUE(b.transport->received.empty());
    EXPECT_EQ(a.events(), std::vector<std::string>{"config"});

    // A direct reply goes out whether the connection is registered or not.
    const Display stranger = connect();
    stranger.handler->sendMessage("ipaddresses", json::array{});
    EXPECT_EQ(stranger.events(), std::vector<std::string>{"ipaddresses"});
}

}  // namespace
}  // namespace marvolt::channel
