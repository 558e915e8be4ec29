/*
 * Exercises the list of client records through its whole life: creation, lookup, reattaching a
 * returning connection, the timed sweep and removal by id. A clock that stands still unless a test
 * moves it makes the cut-off times exact to the microsecond. Several tests call an operation that
 * must be refused and then check that the list is as it was, since a null, false or thrown result
 * alone would not show a half-made change.
 */
#include "marvolt/registry/ClientList.hpp"

#include "FakeConnection.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <stdexcept>

namespace marvolt::registry {
namespace {

namespace json = boost::json;
using namespace std::chrono;
using testing::FakeUtcClock;
using testing::makeConnection;

class ClientListTest : public ::testing::Test {
protected:
    static constexpr core::Instant kNow = core::Instant{sys_days{2026y / June / 15}} + 12h + 30min + 250us;

    // Members are built in declaration order, so the clock must stand before the list that is
    // constructed from it.
    FakeUtcClock clock{kNow};
    ClientList list{clock};

    // The list holds its records through pointers, so the returned reference stays good while more
    // records are added, but not once this record is removed.
    Client& addDisconnectedAt(core::Instant when, const std::string& connectionId)
    {
        Client& client = list.createClient(makeConnection(connectionId));
        client.setDisconnected(when);
        return client;
    }

    // Copies the ids in list order, so one comparison checks both which records remain and their
    // sequence.
    std::vector<std::string> ids() const
    {
        std::vector<std::string> result;
        for (const auto& client : list.clients) {
            result.push_back(client->id);
        }
        return result;
    }
};

TEST_F(ClientListTest, EmptyListFindsNothing)
{
    EXPECT_EQ(list.getClient(json::value("ABCDEFGHIJKLM")), nullptr);
    EXPECT_EQ(list.getClientBySocketId("conn"), nullptr);
    EXPECT_EQ(list.clientConnect(json::value("ABCDEFGHIJKLM"), makeConnection("conn")), nullptr);
    EXPECT_TRUE(list.exportClients().empty());
    EXPECT_FALSE(list.removeDisconnectedClients(json::value(0)));
}

TEST_F(ClientListTest, DrawsThirteenCharacterIdsFromTheWholeAlphabet)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::set<char> seen;
    // 300 ids of 13 characters leave a given letter or digit out with a chance of (35/36)^3900,
    // far below anything a test run could meet.
    for (int i = 0; i < 300; ++i) {
        const Client& client = list.createClient(makeConnection("conn"));
        ASSERT_EQ(client.id.size(), 13u);
        for (char c : client.id) {
            ASSERT_NE(alphabet.find(c), std::string::npos) << client.id;
            seen.insert(c);
        }
        // A new record is named after its own id until a merge gives it another name.
        EXPECT_EQ(client.name, json::value(client.id));
    }
    // 3900 draws: every one of the 36 characters turns up unless the draw is skewed.
    EXPECT_EQ(seen.size(), alphabet.size());
}

TEST_F(ClientListTest, ExportsInCreationOrder)
{
    const Client& first = list.createClient(makeConnection("a"));
    const Client& second = list.createClient(makeConnection("b"));
    const Client& third = list.createClient(makeConnection("c"));
    const json::array exported = list.exportClients();
    ASSERT_EQ(exported.size(), 3u);
    EXPECT_EQ(exported[0].at("id"), json::value(first.id));
    EXPECT_EQ(exported[1].at("id"), json::value(second.id));
    EXPECT_EQ(exported[2].at("id"), json::value(third.id));
    EXPECT_EQ(exported[1], json::value(second.toDict()));
}

TEST_F(ClientListTest, LookupsTakeTheFirstMatchAndOnlyText)
{
    Client& first = list.createClient(makeConnection("shared"));
    Client& second = list.createClient(makeConnection("shared"));
    // Forces a duplicate id, so that the lookup has two matches and must pick the earlier record.
    second.id = first.id;

    EXPECT_EQ(list.getClient(json::value(first.id)), &first);
    EXPECT_EQ(list.getClientBySocketId("shared"), &first);
    EXPECT_EQ(list.getClient(json::value(first.id + " ")), nullptr);

    // An id made only of digits shows that the JSON type counts: the number 1234567890123 has the
    // same digits but is not text, so it finds nothing.
    first.id = "1234567890123";
    EXPECT_EQ(list.getClient(json::value("1234567890123")), &first);
    EXPECT_EQ(list.getClient(json::value(1234567890123)), nullptr);
    EXPECT_EQ(list.getClient(json::value(nullptr)), nullptr);
}

TEST_F(ClientListTest, ReattachFromTheSameAddressKeepsRecordAndPlace)
{
    // Records before and after the one under test make its place visible: a reattach that removed
    // and appended it would leave it at index 2 instead of 1.
    list.createClient(makeConnection("a"));
    Client& client = list.createClient(makeConnection("b", "10.0.0.9"));
    list.createClient(makeConnection("c"));
    client.merge(json::parse(R"({"name":"Stage left","showClock":true})").as_object());
    client.setDisconnected(kNow - 5min);

    const auto returning = makeConnection("d", "10.0.0.9");
    EXPECT_EQ(list.clientConnect(json::value(client.id), returning), &client);

    EXPECT_FALSE(client.disconnected);
    EXPECT_EQ(client.socket, returning);
    EXPECT_EQ(client.socketId, "d");
    EXPECT_EQ(list.clients[1].get(), &client);
    EXPECT_EQ(client.name, json::value("Stage left"));
    EXPECT_EQ(client.showClock, json::value(true));
    // A connected record exports its disconnected member as null, not as false.
    EXPECT_TRUE(list.exportClients()[1].at("disconnected").is_null());
}

// Both an offline record and one still held by a connection are tried, because knowing the id is
// not enough in either state. The caller gets the same null as for an unknown id.
TEST_F(ClientListTest, ReattachFromAnotherAddressChangesNothing)
{
    Client& away = addDisconnectedAt(kNow - 5min, "a");
    const auto awaySocket = away.socket;
    const Client& held = list.createClient(makeConnection("b"));

    EXPECT_EQ(list.clientConnect(json::value(away.id), makeConnection("x", "10.0.0.6")), nullptr);
    EXPECT_EQ(list.clientConnect(json::value(held.id), makeConnection("y", "10.0.0.6")), nullptr);

    EXPECT_EQ(away.disconnected, kNow - 5min);
    EXPECT_EQ(away.socket, awaySocket);
    EXPECT_EQ(away.socketId, "a");
    EXPECT_EQ(held.socketId, "b");
    EXPECT_EQ(list.clients.size(), 2u);
}

TEST_F(ClientListTest, ReattachWithUnknownIdChangesNothing)
{
    list.createClient(makeConnection("a"));
    const json::array before = list.exportClients();
    EXPECT_EQ(list.clientConnect(json::value("NOSUCHCLIENT0"), makeConnection("b")), nullptr);
    EXPECT_EQ(list.clientConnect(json::value(7), makeConnection("b")), nullptr);
    EXPECT_EQ(list.exportClients(), before);
}

// From a matching address, a record can be claimed while its earlier connection is still open. The
// socket id moves along with it, so a lookup by the earlier connection then finds nothing.
TEST_F(ClientListTest, ReattachTakesOverARecordHeldByAnOpenConnection)
{
    Client& client = list.createClient(makeConnection("A"));
    EXPECT_EQ(list.clientConnect(json::value(client.id), makeConnection("B")), &client);
    EXPECT_EQ(list.getClientBySocketId("B"), &client);
    EXPECT_EQ(list.getClientBySocketId("A"), nullptr);
}

TEST_F(ClientListTest, SweepRemovesOnlyRecordsStrictlyBeforeTheCutOff)
{
    // The cut-off is now minus the timeout, 12:20:00.000250 for ten minutes. A record from exactly
    // that moment stays; one a microsecond older goes.
    const core::Instant cutOff = kNow - 10min;
    const Client& connected = list.createClient(makeConnection("c1"));
    const Client& atCutOff = addDisconnectedAt(cutOff, "d1");
    addDisconnectedAt(cutOff - 1us, "d2");
    const Client& recent = addDisconnectedAt(kNow - 1min, "d3");
    addDisconnectedAt(cutOff - 24h, "d4");
    // Taken before the sweep, so that the expected ids do not depend on what it leaves.
    const std::vector<std::string> kept{connected.id, atCutOff.id, recent.id};

    EXPECT_TRUE(list.removeDisconnectedClients(json::value(10)));
    EXPECT_EQ(ids(), kept);

    // The result tells whether anything was removed, so a second sweep at the same time gives
    // false.
    EXPECT_FALSE(list.removeDisconnectedClients(json::value(10)));
    EXPECT_EQ(ids(), kept);
}

// The timeout is JSON text so that a row can choose the number's kind: 10 parses to an integer and
// 10.0 to a double, and both must give the same cut-off.
struct SweepCase {
    const char* timeout;
    microseconds agoKept;     // a record disconnected this long ago stays
    microseconds agoRemoved;  // and one disconnected this long ago goes
};

class SweepCutOff : public ClientListTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweepCutOff, CountsMinutesToTheMicrosecond)
{
    const auto& c = GetParam();
    const Client& connected = list.createClient(makeConnection("c"));
    const Client& kept = addDisconnectedAt(kNow - c.agoKept, "k");
    addDisconnectedAt(kNow - c.agoRemoved, "r");

    EXPECT_TRUE(list.removeDisconnectedClients(json::parse(c.timeout)));
    EXPECT_EQ(ids(), (std::vector<std::string>{connected.id, kept.id}));
}

// Fractions count in full: 0.5 minutes are 30s and 1e-6 minutes are 60us, so 60us ago stays and
// 61us ago goes. 300000 minutes are over 208 days, or 1.8e13 microseconds, too many for 32 bits.
INSTANTIATE_TEST_SUITE_P(Timeouts, SweepCutOff,
                         ::testing::Values(SweepCase{"10", 10min, 10min + 1us}, SweepCase{"10.0", 10min, 10min + 1us},
                                           SweepCase{"0.5", 30s, 30s + 1us}, SweepCase{"0.1", 6s, 6s + 1us},
                                           SweepCase{"1e-6", 60us, 61us}, SweepCase{"0", 0us, 1us},
                                           SweepCase{"300000", 300000min, 300000min + 1us},
                                           SweepCase{"300000", 24h, 300000min + 1us}));

// A timeout of -1 puts the cut-off one minute in the future, so even a record disconnected at this
// very moment lies before it.
TEST_F(ClientListTest, NegativeTimeoutRemovesEveryDisconnectedRecord)
{
    const Client& connected = list.createClient(makeConnection("c"));
    addDisconnectedAt(kNow, "d1");
    addDisconnectedAt(kNow - 1h, "d2");
    EXPECT_TRUE(list.removeDisconnectedClients(json::value(-1)));
    EXPECT_EQ(ids(), std::vector<std::string>{connected.id});
}

TEST_F(ClientListTest, ConnectedRecordsStayWhateverTheTimeout)
{
    list.createClient(makeConnection("c"));
    // A hundred years of 365 days: a connected record has no disconnect time to compare, so no age
    // can remove it.
    clock.current = kNow + 100 * 24h * 365;
    EXPECT_FALSE(list.removeDisconnectedClients(json::value(-1e6)));
    EXPECT_EQ(list.clients.size(), 1u);
}

TEST_F(ClientListTest, RefusesTimeoutsThatGiveNoCutOffBeforeTouchingAnything)
{
    addDisconnectedAt(kNow - 1h, "d");
    // Values of another type are refused, not converted: true is not 1 and "10" is not 10. The
    // large numbers overflow once turned into microseconds. The last one is 9223372036800000000
    // microseconds, less than a minute short of the 64-bit limit, so adding the present time goes
    // past it.
    const json::value refused[] = {
        json::value(std::numeric_limits<double>::infinity()),
        json::value(-std::numeric_limits<double>::infinity()),
        json::value(std::numeric_limits<double>::quiet_NaN()),
        json::value(nullptr),
        json::value(true),
        json::value("10"),
        json::value(json::array{1}),
        json::value(1e300),
        json::value(std::numeric_limits<std::int64_t>::max()),
        json::value(std::numeric_limits<std::uint64_t>::max()),
        // fits as microseconds, but now minus it leaves the clock's range
        json::value(-153722867280.0),
    };
    for (const json::value& timeout : refused) {
        EXPECT_THROW(list.removeDisconnectedClients(timeout), std::invalid_argument) << timeout;
        // The record has been offline for an hour, so a sweep that went ahead with a wrong cut-off
        // could remove it.
        EXPECT_EQ(list.clients.size(), 1u) << timeout;
    }
}

TEST_F(ClientListTest, ForgetRemovesOnlyTheNamedOfflineRecord)
{
    const Client& connected = list.createClient(makeConnection("c"));
    const Client& offline = addDisconnectedAt(kNow - 1min, "d1");
    const Client& other = addDisconnectedAt(kNow - 2min, "d2");
    // A copy is needed because the reference dangles once the record is removed, and the id is
    // used again after that.
    const std::string offlineId = offline.id;

    // A connected record is reported and kept; only an offline one can be forgotten. Repeating the
    // call for a removed id gives Unknown, the same as for an id that never existed.
    EXPECT_EQ(list.forgetClient(connected.id), Forget::Connected);
    EXPECT_EQ(list.forgetClient("NOSUCHRECORD1"), Forget::Unknown);
    EXPECT_EQ(ids(), (std::vector<std::string>{connected.id, offlineId, other.id}));

    EXPECT_EQ(list.forgetClient(offlineId), Forget::Removed);
    EXPECT_EQ(ids(), (std::vector<std::string>{connected.id, other.id}));
    EXPECT_EQ(list.forgetClient(offlineId), Forget::Unknown);
}

}  // namespace
}  // namespace marvolt::registry
