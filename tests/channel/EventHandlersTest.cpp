/*
 * Sends channel events as displays do and checks the replies, the client list, the stored config
 * and the settings file. connect opens a connection; registered also sends init and then clears
 * what every display has received, so that events() shows just the step under test. Replies and
 * broadcasts are recorded by the time send returns, without running the loop. Broadcasts go to
 * connected displays that have a record, so a connection that never sent init hears none of them.
 * Several event names are sent both with hyphens and with underscores, and both spellings reach
 * the same handler.
 */
#include "marvolt/channel/MarvoltSocketHandler.hpp"

#include "ChannelTestSupport.hpp"

#include "marvolt/core/TimeText.hpp"

#include <set>

namespace marvolt::channel {
namespace {

using testing::ChannelTest;
using testing::Display;
using testing::Events;
using testing::kRegistrationReplies;
namespace json = boost::json;
using namespace std::chrono;

// The replies when init carries no data and the connection has no record: client-settings and
// clients are left out.
const Events kEmptyInitReplies{"time-sync", "config", "ipaddresses"};

class InitEvent : public ChannelTest {};

TEST_F(InitEvent, RegistersANewDisplayAndRepliesInOrder)
{
    // Set on the config itself and not through an event, so no display receives anything because
    // of it.
    config.config["timeOffset"] = 1500;
    const Display other = registered("10.0.0.9");
    const Display display = connect("10.0.0.5");
    // Registering the other display has read the addresses too; from here on only this init is
    // counted.
    hostAddressReads = 0;

    display.send("init", json::parse(R"({"id":null,"name":"Stage","showClock":true,"extra":1})"));

    ASSERT_EQ(display.events(), kRegistrationReplies);
    ASSERT_EQ(clientList.clients.size(), 2u);
    // Records stand in the order of registration, so the new display comes second.
    const registry::Client& record = *clientList.clients[1];
    EXPECT_EQ(record.socketId, display.id());
    EXPECT_EQ(record.ip, "10.0.0.5");
    EXPECT_EQ(record.name, json::value("Stage"));
    EXPECT_EQ(record.showClock, json::value(true));

    const auto& received = display.transport->received;
    // The fake clock stands still, so the time in the reply can be worked out exactly: the
    // server's clock plus the 1500 ms offset.
    EXPECT_EQ(received[0].data, json::value(core::writeTimeText(clock.current + 1500ms)));
    EXPECT_EQ(received[1].data, json::value(record.toDict()));
    EXPECT_EQ(received[2].data, json::value(config.get()));
    EXPECT_EQ(received[3].data, json::value(clientList.exportClients()));
    EXPECT_EQ(received[4].data, json::parse(R"(["192.168.1.20","10.0.0.3"])"));
    EXPECT_EQ(hostAddressReads, 1);

    // A display already registered learns of the new one through the client list and gets none of
    // the other replies.
    EXPECT_EQ(other.events(), Events{"clients"});
    EXPECT_EQ(other.transport->texts[0], display.transport->texts[3]);  // one export, shared
}

TEST_F(InitEvent, AnOffsetOutsideTheWritableYearsStillRegisters)
{
    // As a config_update from any display can store it.
    const Display sender = registered("10.0.0.9");
    sender.send("config_update", json::parse(R"({"timeOffset":-1e14})"));
    const Display display = connect("10.0.0.5");
    display.send("init", json::parse(R"({"id":null})"));
    ASSERT_EQ(display.events(), kRegistrationReplies);
    EXPECT_EQ(display.transport->received[0].data, json::value(core::writeTimeText(clock.current)));
}

TEST_F(InitEvent, ReadsTheHostAddressesAtThatMoment)
{
    const Display display = connect();
    // Changed after the connection was opened, so an empty list in the reply shows that the
    // addresses are read during init.
    hostAddresses = {};
    display.send("init", nullptr);
    EXPECT_EQ(display.last().event, "ipaddresses");
    EXPECT_EQ(display.last().data, json::array());
}

class EmptyInitData : public InitEvent, public ::testing::WithParamInterface<const char*> {};

TEST_P(EmptyInitData, RegistersNothing)
{
    const Display other = registered();
    const Display display = connect();
    display.send(GetParam());

    EXPECT_EQ(display.events(), kEmptyInitReplies) << GetParam();
    // The one record belongs to the other display.
    EXPECT_EQ(clientList.clients.size(), 1u);
    // The other display is sent the client list although no record was added.
    EXPECT_EQ(other.events(), Events{"clients"});
}

// Missing data counts the same as null, false, a zero of either sign, an empty string, an empty
// array or an empty object.
INSTANTIATE_TEST_SUITE_P(Data, EmptyInitData,
                         ::testing::Values(R"({"event":"init"})", R"({"event":"init","data":null})",
                                           R"({"event":"init","data":false})", R"({"event":"init","data":0})",
                                           R"({"event":"init","data":0.0})", R"({"event":"init","data":-0.0})",
                                           R"({"event":"init","data":""})", R"({"event":"init","data":[]})",
                                           R"({"event":"init","data":{}})"));

class OtherInitData : public InitEvent, public ::testing::WithParamInterface<const char*> {};

TEST_P(OtherInitData, CountsAsAnObjectWithoutMembers)
{
    const Display display = connect();
    display.send(GetParam());

    EXPECT_EQ(display.events(), kRegistrationReplies) << GetParam();
    ASSERT_EQ(clientList.clients.size(), 1u);
    const registry::Client& record = *clientList.clients[0];
    // Without a usable name the record is named after its own id.
    EXPECT_EQ(record.name, json::value(record.id));
    EXPECT_EQ(record.showClock, json::value(false));
}

// Anything that is not empty registers, even a number or an array. An object inside an array is
// not looked into, so the name "x" is not used, and a null name gives the default.
INSTANTIATE_TEST_SUITE_P(Data, OtherInitData,
                         ::testing::Values(R"({"event":"init","data":true})", R"({"event":"init","data":5})",
                                           R"({"event":"init","data":"ABCDEFGHIJKLM"})",
                                           R"({"event":"init","data":[{"name":"x"}]})",
                                           R"({"event":"init","data":{"name":null}})"));

TEST_F(InitEvent, ConnectionWithARecordStillGetsClientsOnEmptyData)
{
    const Display display = registered();
    display.send("init", json::object{});
    // client-settings is missing because empty data changes no record, but this connection has
    // one, so unlike a new connection it is sent the client list.
    EXPECT_EQ(display.events(), (Events{"time-sync", "config", "clients", "ipaddresses"}));
    EXPECT_EQ(clientList.clients.size(), 1u);
}

TEST_F(InitEvent, ReattachesFromTheSameAddressAndTakesTheDisplaysSettings)
{
    const Display first = registered("10.0.0.7");
    const Display admin = registered("10.0.0.8");
    registry::Client& record = recordOf(first);
    const std::string id = record.id;
    // Gives the record a name that differs from the one the display sends later, so the test can
    // tell whose name wins.
    admin.send("client_admin_update", json::object{{"id", id}, {"name", "Set by admin"}});
    // Closing the connection keeps the record in the list, marked as disconnected, so that a later
    // init can find it by id.
    first.handler->onClose();
    forgetAll();

    const Display back = connect("10.0.0.7");
    back.send("init", json::object{{"id", id}, {"name", "Stage"}, {"showClock", true}});

    EXPECT_EQ(back.events(), kRegistrationReplies);
    ASSERT_EQ(clientList.clients.size(), 2u);
    // Compares addresses, not contents: it is the same record object attached again, not a copy
    // with the same id.
    EXPECT_EQ(clientList.clients[0].get(), &record);
    EXPECT_EQ(record.id, id);
    // The record now points to the new connection, which is how later messages reach the display.
    EXPECT_EQ(record.socketId, back.id());
    EXPECT_FALSE(record.disconnected);
    // The name sent with init replaces the one set by the admin.
    EXPECT_EQ(record.name, json::value("Stage"));
    EXPECT_EQ(back.transport->received[1].data.at("id"), json::value(id));
}

TEST_F(InitEvent, ANewRecordForAnotherAddressOrAnUnknownId)
{
    const Display first = registered("10.0.0.7");
    registry::Client& record = recordOf(first);
    // A copy taken beforehand, to show that none of the three attempts touches the record.
    const json::object before = record.toDict();

    const Display elsewhere = connect("10.0.0.99");
    // The id is right but the address is not, so this display gets a record of its own and does
    // not take over the first.
    elsewhere.send("init", json::object{{"id", record.id}, {"name", "Impostor"}});
    const Display unknown = connect("10.0.0.7");
    unknown.send("init", json::object{{"id", "NOSUCHRECORD0"}});
    const Display numeric = connect("10.0.0.7");
    // An id that is a number names no record.
    numeric.send("init", json::object{{"id", 12}});

    ASSERT_EQ(clientList.clients.size(), 4u);
    EXPECT_EQ(record.toDict(), before);
    std::set<std::string> ids;
    for (const auto& client : clientList.clients) {
        ids.insert(client->id);
    }
    // All four ids differ, so a display that asked for an id already in use was given a new one.
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(recordOf(elsewhere).name, json::value("Impostor"));
}

TEST_F(InitEvent, TakesOverARecordHeldByAnotherOpenConnection)
{
    const Display old = registered("10.0.0.7");
    const std::string id = recordOf(old).id;
    const Display newer = connect("10.0.0.7");
    // Same address and same id while the old connection is still open: the record moves to the
    // newer one.
    newer.send("init", json::object{{"id", id}});
    forgetAll();

    // The shared time goes to connections that hold a record, so the replies show which of the two
    // holds it now.
    newer.send("force_time_sync", nullptr);
    EXPECT_EQ(newer.events(), Events{"time-sync"});
    EXPECT_TRUE(old.transport->received.empty());
    EXPECT_EQ(clientList.clients.size(), 1u);
}

TEST_F(InitEvent, SecondInitWithTheReceivedIdMakesNoSecondRecord)
{
    const Display display = connect();
    display.send("init", json::object{{"name", "Desk"}});
    // Reply 1 is client-settings, which carries the id the server gave the record.
    const json::value id = display.transport->received[1].data.at("id");
    display.send("init", json::object{{"id", id}, {"name", "Desk"}});
    EXPECT_EQ(clientList.clients.size(), 1u);
    // The first init gave replies 0 to 4. The second starts at 5 with time-sync, so its
    // client-settings is number 6.
    EXPECT_EQ(display.transport->received[6].data.at("id"), id);
}

class AdminUpdateEvent : public ChannelTest {};

TEST_F(AdminUpdateEvent, ChangesAnyRecordAndTellsEveryone)
{
    const Display sender = registered();
    const Display target = registered();
    const Display bystander = registered();
    registry::Client& record = recordOf(target);

    sender.send("client-admin-update", json::object{{"id", record.id}, {"name", "Lobby"}, {"disableAdmin", true}});

    EXPECT_EQ(record.name, json::value("Lobby"));
    EXPECT_EQ(record.disableAdmin, json::value(true));
    // The display that was changed gets its own settings first and then the list that everyone
    // gets.
    EXPECT_EQ(target.events(), (Events{"client-settings", "clients"}));
    EXPECT_EQ(target.transport->received[0].data, json::value(record.toDict()));
    EXPECT_EQ(sender.events(), Events{"clients"});
    EXPECT_EQ(bystander.events(), Events{"clients"});
    EXPECT_EQ(bystander.last().data, json::value(clientList.exportClients()));
}

TEST_F(AdminUpdateEvent, NoChangeStillSendsClients)
{
    const Display target = registered();
    registry::Client& record = recordOf(target);
    // None of these differs from what the record holds: the name is already the id, a showClock of
    // 0 matches the stored false, and a null backstageMode changes nothing either.
    target.send("client_admin_update",
                json::object{{"id", record.id}, {"name", record.id}, {"showClock", 0}, {"backstageMode", nullptr}});
    // No client-settings, since the record is the same, but the list is sent all the same.
    EXPECT_EQ(target.events(), Events{"clients"});
}

TEST_F(AdminUpdateEvent, IdIsNotMerged)
{
    const Display target = registered();
    registry::Client& record = recordOf(target);
    const std::string id = record.id;
    // The id only picks the record. An ip in the data is not taken over, so the record keeps the
    // address of its connection.
    target.send("client_admin_update", json::object{{"id", id}, {"ip", "1.1.1.1"}});
    EXPECT_EQ(record.id, id);
    EXPECT_EQ(record.ip, "10.0.0.5");
}

TEST_F(AdminUpdateEvent, DisconnectedTargetChangesWithoutClientSettings)
{
    const Display sender = registered();
    const Display target = registered();
    registry::Client& record = recordOf(target);
    // The record stays in the list and can still be changed while its display is away.
    target.handler->onClose();
    forgetAll();

    sender.send("client_admin_update", json::object{{"id", record.id}, {"name", "Away"}});
    EXPECT_EQ(record.name, json::value("Away"));
    EXPECT_TRUE(target.transport->received.empty());
    EXPECT_EQ(sender.events(), Events{"clients"});
    // The target registered second, so it is at index 1; its new name is in the list even though
    // it is disconnected.
    EXPECT_EQ(sender.last().data.at(1).at("name"), json::value("Away"));
}

TEST_F(AdminUpdateEvent, NothingWithoutANamedRecord)
{
    const Display sender = registered();
    // An unknown, missing or null id, data that is null or text, and no data at all.
    for (const char* message :
         {R"({"event":"client_admin_update","data":{"id":"NOSUCHRECORD0","name":"x"}})",
          R"({"event":"client_admin_update","data":{"name":"x"}})",
          R"({"event":"client_admin_update","data":{"id":null}})", R"({"event":"client_admin_update","data":null})",
          R"({"event":"client_admin_update","data":"x"})", R"({"event":"client_admin_update"})"}) {
        sender.send(message);
    }
    // Unlike an update that changes nothing, one that names no record does not even send the
    // client list.
    EXPECT_TRUE(sender.transport->received.empty());
    // The sender's own record is not used in place of the missing one: its name is still its id.
    EXPECT_EQ(recordOf(sender).name, json::value(recordOf(sender).id));
}

class IdentifyEvent : public ChannelTest {};

TEST_F(IdentifyEvent, CallsOnlyTheNamedDisplay)
{
    const Display sender = registered();
    const Display target = registered();
    sender.send("client-identify", json::object{{"id", recordOf(target).id}});
    EXPECT_EQ(target.events(), Events{"client-identify"});
    // The message has no content, but its envelope still has a data member, which is null.
    EXPECT_TRUE(target.last().data.is_null());
    EXPECT_TRUE(sender.transport->received.empty());

    // A target that is away, an unknown id and data that is not an object are all passed over, and
    // the sender gets no reply about it.
    target.handler->onClose();
    forgetAll();
    sender.send("client-identify", json::object{{"id", recordOf(target).id}});
    sender.send("client-identify", json::object{{"id", "NOSUCHRECORD0"}});
    sender.send("client-identify", json::array{});
    EXPECT_TRUE(target.transport->received.empty());
    EXPECT_TRUE(sender.transport->received.empty());
}

class ConfigUpdateEvent : public ChannelTest {};

TEST_F(ConfigUpdateEvent, StoresBothAndSendsConfigOnceAfterwards)
{
    const Display sender = registered();
    const Display other = registered();
    const Display stranger = connect();

    // Of these three members only scheduleOffset and warnTime are taken. timeOffset stays 0; the
    // time-sync event is what sets it.
    sender.send("config_update", json::parse(R"({"scheduleOffset":-30,"warnTime":2.5,"timeOffset":9})"));

    EXPECT_EQ(config.get("scheduleOffset"), json::value(-30));
    EXPECT_EQ(config.get("warnTime"), json::value(2.5));
    EXPECT_EQ(config.get("timeOffset"), json::value(0));
    for (const Display* display : {&sender, &other}) {
        // Two stored values give one config message, sent after both are in place, and the sender
        // receives it too.
        ASSERT_EQ(display->events(), Events{"config"});
        EXPECT_EQ(display->last().data, json::value(config.get()));
    }
    EXPECT_TRUE(stranger.transport->received.empty());
    const std::string file = settingsFileText();
    // The file is already written when send returns.
    EXPECT_NE(file.find("\"scheduleOffset\": -30"), std::string::npos) << file;
    EXPECT_NE(file.find("\"warnTime\": 2.5"), std::string::npos) << file;
}

TEST_F(ConfigUpdateEvent, StoresValuesOfAnyKindAsReceived)
{
    const Display sender = registered();
    // The values are not checked for their type: a null and a text are stored and sent on as they
    // came.
    sender.send("config-update", json::parse(R"({"scheduleOffset":null,"warnTime":"soon"})"));
    EXPECT_EQ(config.get("scheduleOffset"), json::value(nullptr));
    EXPECT_EQ(config.get("warnTime"), json::value("soon"));
    EXPECT_EQ(sender.events(), Events{"config"});
}

class ConfigWithoutMembers : public ConfigUpdateEvent, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConfigWithoutMembers, StoresNothingAndStillSendsConfig)
{
    const Display sender = registered();
    sender.send(GetParam());
    EXPECT_EQ(sender.events(), Events{"config"}) << GetParam();
    // With nothing to store there is no save, so the settings file is not even created.
    EXPECT_FALSE(std::filesystem::exists(*config.configFile));
}

// Members that this event does not take, such as schedule and version, count as no members, and so
// does data that is not an object.
INSTANTIATE_TEST_SUITE_P(Data, ConfigWithoutMembers,
                         ::testing::Values(R"({"event":"config_update"})", R"({"event":"config_update","data":{}})",
                                           R"({"event":"config_update","data":{"schedule":[1],"version":"9"}})",
                                           R"({"event":"config_update","data":5})",
                                           R"({"event":"config_update","data":[{"warnTime":1}]})"));

TEST_F(ConfigUpdateEvent, NullDataDoesNothing)
{
    const Display sender = registered();
    // An explicit null is not the same as missing data here: without a data member the config is
    // still sent, with null nothing is.
    sender.send("config_update", nullptr);
    EXPECT_TRUE(sender.transport->received.empty());
    EXPECT_FALSE(std::filesystem::exists(*config.configFile));
}

TEST_F(ConfigUpdateEvent, AFailedWriteEndsTheHandlerAtThatStep)
{
    const Display sender = registered();
    // The folder does not exist, so the settings file cannot be written.
    config.configFile = (folder / "missing-folder" / "marvolt.conf").string();
    sender.send("config_update", json::object{{"scheduleOffset", 10}, {"warnTime", 9}});
    // Both are stored, in one save; the save fails, so only the sender hears: why, and the
    // settings as held (in memory).
    EXPECT_EQ(config.get("scheduleOffset"), json::value(10));
    EXPECT_EQ(config.get("warnTime"), json::value(9));
    // The other events in this order matter to the sender: the refusal comes first, then the
    // config.
    EXPECT_EQ(sender.events(), (std::vector<std::string>{"refused", "config"}));
}

class ScheduleUpdateEvent : public ChannelTest {};

TEST_F(ScheduleUpdateEvent, StoresAndRelaysToEveryOtherDisplay)
{
    const Display sender = registered();
    const Display other = registered();
    const Display stranger = connect();
    const json::value schedule = json::parse(R"([{"title":"Keynote","duration":1800.5}])");

    sender.send("schedule-update", schedule);

    EXPECT_EQ(config.get("schedule"), schedule);
    // The sender already has this schedule and gets no copy of it.
    EXPECT_TRUE(sender.transport->received.empty());
    EXPECT_TRUE(stranger.transport->received.empty());
    ASSERT_EQ(other.events(), Events{"schedule"});
    EXPECT_EQ(other.last().data, schedule);
    EXPECT_NE(settingsFileText().find("Keynote"), std::string::npos);
}

TEST_F(ScheduleUpdateEvent, FromAnUnregisteredConnectionEveryDisplayGetsIt)
{
    const Display a = registered();
    const Display b = registered();
    const Display stranger = connect();
    // A connection needs no record to change the schedule. As it is not among the registered
    // displays, nobody is left out of the broadcast.
    stranger.send("schedule_update", json::array{1});
    EXPECT_EQ(a.events(), Events{"schedule"});
    EXPECT_EQ(b.events(), Events{"schedule"});
    EXPECT_EQ(a.transport->texts[0], b.transport->texts[0]);  // serialised once
}

TEST_F(ScheduleUpdateEvent, AFailedWriteSendsNothing)
{
    const Display sender = connect();
    const Display other = registered();
    config.configFile = (folder / "missing-folder" / "marvolt.conf").string();
    sender.send("schedule_update", json::array{1});
    // The new schedule is held in memory although the save failed, yet no other display is told
    // about it.
    EXPECT_EQ(config.get("schedule"), json::array{1});
    EXPECT_TRUE(other.transport->received.empty());
}

class TimeSyncEvent : public ChannelTest {};

TEST_F(TimeSyncEvent, SetsTheOffsetFromTheGivenInstantAndSendsTheSharedTime)
{
    config.config["timeOffset"] = 99999;  // replaced, not added to
    const Display sender = registered();
    const Display other = registered();
    const Display stranger = connect();

    // The sender has no record, and its clock is 1500 ms ahead of the server's.
    stranger.send("time-sync", json::value(core::writeTimeText(clock.current + 1500ms)));

    const json::value offset = config.get("timeOffset");
    // The offset is stored as a floating-point number of milliseconds, so the file reads 1500.0
    // and not 1500.
    ASSERT_TRUE(offset.is_double());
    EXPECT_EQ(offset.get_double(), 1500.0);
    EXPECT_NE(settingsFileText().find("\"timeOffset\": 1500.0"), std::string::npos) << settingsFileText();
    for (const Display* display : {&sender, &other}) {
        ASSERT_EQ(display->events(), Events{"time-sync"});
        EXPECT_EQ(display->last().data, json::value(core::writeTimeText(clock.current + 1500ms)));
    }
    EXPECT_TRUE(stranger.transport->received.empty());

    // A second one replaces the first: the server's own time gives no offset at all.
    sender.send("time_sync", json::value("2026-06-15T12:30:00.000250Z"));
    EXPECT_EQ(config.get("timeOffset"), json::value(0.0));
}

TEST_F(TimeSyncEvent, ZoneOfTheGivenTextCounts)
{
    const Display sender = registered();
    // 14:30:01.000250 at +02:00 is 12:30:01.000250 in UTC, one second after the fixed clock's
    // 12:30:00.000250, which gives 1000.0 ms.
    sender.send("time_sync", json::value("2026-06-15T14:30:01.000250+02:00"));
    EXPECT_EQ(config.get("timeOffset"), json::value(1000.0));
}

TEST_F(TimeSyncEvent, SmallNegativeDifferenceStoresNegativeZero)
{
    const Display sender = registered();
    sender.send("time_sync", json::value("2026-06-15T12:29:59.999750Z"));  // 500 us behind
    const json::value offset = config.get("timeOffset");
    ASSERT_TRUE(offset.is_double());
    // The difference of -0.5 ms loses its fraction but keeps its sign. Since -0.0 equals 0.0 in a
    // comparison, only the sign bit can tell them apart.
    EXPECT_TRUE(std::signbit(offset.get_double()));
    EXPECT_NE(settingsFileText().find("\"timeOffset\": -0.0"), std::string::npos) << settingsFileText();
}

TEST_F(TimeSyncEvent, RefusedDataStoresAndSendsNothing)
{
    const Display sender = registered();
    // Data must be a text with a fraction of a second and a zone; a lower-case z is refused. In
    // the last case 00:59:59.999999 at +01:00 is one microsecond before the year 1 begins in UTC.
    for (const char* message :
         {R"({"event":"time_sync"})", R"({"event":"time_sync","data":null})", R"({"event":"time_sync","data":1500})",
          R"({"event":"time_sync","data":["2026-06-15T12:30:00.0Z"]})",
          R"({"event":"time_sync","data":"2026-06-15T12:30:00+00:00"})",
          R"({"event":"time_sync","data":"2026-06-15T12:30:00.0z"})",
          // Valid texts whose instant lies before the year 1 in UTC.
          R"({"event":"time_sync","data":"0001-01-01T00:00:00.0+01:00"})",
          R"({"event":"time_sync","data":"0001-01-01T00:59:59.999999+01:00"})"}) {
        sender.send(message);
    }
    // Still the integer 0 from the defaults, not a 0.0 that a stored time would have left.
    EXPECT_EQ(config.get("timeOffset"), json::value(0));
    EXPECT_TRUE(sender.transport->received.empty());
    EXPECT_FALSE(std::filesystem::exists(*config.configFile));
}

TEST_F(TimeSyncEvent, AFailedWriteSendsNoTimeSyncOnlyTheRefusal)
{
    const Display sender = registered();
    const Display other = registered();
    config.configFile = (folder / "missing-folder" / "marvolt.conf").string();
    sender.send("time_sync", json::value(core::writeTimeText(clock.current + 2s)));
    // The offset of two seconds stays in memory although it could not be saved.
    EXPECT_EQ(config.get("timeOffset"), json::value(2000.0));
    // Unlike a failed config_update, no current value follows the refusal.
    EXPECT_EQ(sender.events(), std::vector<std::string>{"refused"});
    EXPECT_TRUE(other.transport->received.empty());
}

class ForceTimeSyncEvent : public ChannelTest {};

TEST_F(ForceTimeSyncEvent, SendsTheSharedTimeToEveryConnectedDisplay)
{
    config.config["timeOffset"] = -250.0;
    const Display a = registered();
    const Display away = registered();
    const Display b = registered();
    // Away keeps its record but has no open connection, so it must be left out.
    away.handler->onClose();
    const Display stranger = connect();
    forgetAll();

    // The data is ignored, and the next message shows that it may be missing.
    stranger.send(R"({"event":"force_time_sync","data":{"whatever":1}})");
    stranger.send(R"({"event":"force-time-sync"})");

    for (const Display* display : {&a, &b}) {
        // Two requests give two messages, one for each spelling of the event.
        ASSERT_EQ(display->events(), (Events{"time-sync", "time-sync"}));
        // A negative offset puts the shared time behind the server's clock, here by 250 ms.
        EXPECT_EQ(display->last().data, json::value(core::writeTimeText(clock.current - 250ms)));
    }
    EXPECT_TRUE(away.transport->received.empty());
    // Asking for the broadcast does not bring it to the one who asked: without a record, the
    // stranger gets nothing.
    EXPECT_TRUE(stranger.transport->received.empty());
}

}  // namespace
}  // namespace marvolt::channel
