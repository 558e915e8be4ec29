/*
 * Checks how a client record is built from a connection, exported as JSON and changed by
 * disconnects, reconnects and merges. Fake connections supply the id and the peer address, so no
 * network is involved. The merge cases share one table: each merges a setup object first, then the
 * object under test, and compares both the returned flag and the settings left behind. Settings
 * are kept as raw JSON values, so a case may leave text or a number where a boolean began.
 */
#include "marvolt/registry/Client.hpp"

#include "FakeConnection.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

namespace marvolt::registry {
namespace {

namespace json = boost::json;
using namespace std::chrono;
using testing::makeConnection;

constexpr const char* kId = "ABCDEFGHIJ123";

// Counts from midnight UTC of the day. Hours, minutes and seconds convert to microseconds without
// loss, so callers can add them freely.
core::Instant at(sys_days day, microseconds sinceMidnight)
{
    return core::Instant{day} + sinceMidnight;
}

TEST(Client, NewRecordIsConnectedWithDefaultSettings)
{
    const auto connection = makeConnection("conn-1", "192.168.1.7");
    const Client client(connection, kId);

    EXPECT_EQ(client.id, kId);
    EXPECT_EQ(client.name, json::value(kId));
    EXPECT_EQ(client.showClock, json::value(false));
    EXPECT_EQ(client.backstageMode, json::value(false));
    EXPECT_EQ(client.disableAdmin, json::value(false));
    EXPECT_FALSE(client.disconnected);
    EXPECT_EQ(client.socket, connection);
    EXPECT_EQ(client.socketId, "conn-1");
    EXPECT_EQ(client.ip, "192.168.1.7");
}

TEST(Client, ExportsSevenKeysInOrder)
{
    const Client client(makeConnection("conn-1", "192.168.1.7"), kId);
    // Comparing text pins the key order, which Boost.JSON's object equality ignores.
    EXPECT_EQ(json::serialize(client.toDict()),
              R"({"id":"ABCDEFGHIJ123","ip":"192.168.1.7","name":"ABCDEFGHIJ123",)"
              R"("showClock":false,"backstageMode":false,"disableAdmin":false,"disconnected":null})");
}

TEST(Client, ExportsTheDisconnectionInstantUntilReconnected)
{
    Client client(makeConnection("conn-1"), kId);
    client.setDisconnected(at(2026y / March / 4, 13h + 5min + 9s + 250000us));
    // A part of a second is written with six digits, so 250000us gives ".250000"; the whole second
    // further down has no fraction at all.
    EXPECT_EQ(client.toDict().at("disconnected"), json::value("2026-03-04T13:05:09.250000+00:00"));
    EXPECT_EQ(client.socketId, "conn-1");

    // A second disconnection without a reconnect in between replaces the earlier instant.
    client.setDisconnected(at(2026y / March / 4, 14h));
    EXPECT_EQ(client.toDict().at("disconnected"), json::value("2026-03-04T14:00:00+00:00"));

    const auto other = makeConnection("conn-2", "192.168.1.7");
    client.setConnected(other);
    EXPECT_TRUE(client.toDict().at("disconnected").is_null());
    EXPECT_EQ(client.socket, other);
    EXPECT_EQ(client.socketId, "conn-2");
}

// One row of the merge table. The JSON members are text, parsed when the test runs, and the label
// ends up in the test's name, so it must be unique and alphanumeric.
struct MergeCase {
    const char* label;
    const char* before;  // merged first, to set up the record
    const char* data;
    // The result expected from merging data; the setup merge's result is not checked.
    bool changed;
    const char* settings;  // name, showClock, backstageMode, disableAdmin afterwards
};

class ClientMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(ClientMerge, TakesNonNullValuesThatDifferByValue)
{
    const auto& c = GetParam();
    Client client(makeConnection("conn-1", "10.1.1.1"), kId);
    client.merge(json::parse(c.before).as_object());

    EXPECT_EQ(client.merge(json::parse(c.data).as_object()), c.changed);

    // The order must match that of the settings text in the table.
    const json::array settings{client.name, client.showClock, client.backstageMode, client.disableAdmin};
    // value equality is kind-strict: false is not 0 and 1 is not 1.0 here
    EXPECT_EQ(json::value(settings), json::parse(c.settings)) << json::serialize(settings);
    // The OtherKeysIgnored row offers a different id, ip and disconnected value, and none of them
    // may reach the record.
    EXPECT_EQ(client.id, kId);
    EXPECT_EQ(client.ip, "10.1.1.1");
    EXPECT_FALSE(client.disconnected);
}

// Merge's own equality is looser than the one used to check the result: 0 equals false, and 1 and
// 1.0 equal true. With false stored, merging 0 reports no change and the stored value stays false.
// The looseness reaches into objects, where {"b":2,"a":1.0} matches {"a":1,"b":2}, but text never
// equals a number, so 1 replaces "1".
INSTANTIATE_TEST_SUITE_P(
    Table, ClientMerge,
    ::testing::Values(
        MergeCase{"Empty", "{}", "{}", false, R"(["ABCDEFGHIJ123",false,false,false])"},
        MergeCase{"AllNull", "{}", R"({"name":null,"showClock":null,"backstageMode":null,"disableAdmin":null})", false,
                  R"(["ABCDEFGHIJ123",false,false,false])"},
        MergeCase{"OtherKeysIgnored", "{}",
                  R"({"id":"ZZZZZZZZZZZZZ","ip":"1.2.3.4","disconnected":"2020-01-01T00:00:00+00:00","x":1})", false,
                  R"(["ABCDEFGHIJ123",false,false,false])"},
        MergeCase{"SameName", "{}", R"({"name":"ABCDEFGHIJ123"})", false, R"(["ABCDEFGHIJ123",false,false,false])"},
        MergeCase{"FlagWithNullName", "{}", R"({"showClock":true,"name":null})", true,
                  R"(["ABCDEFGHIJ123",true,false,false])"},
        MergeCase{"ZeroEqualsFalse", "{}", R"({"showClock":0})", false, R"(["ABCDEFGHIJ123",false,false,false])"},
        MergeCase{"OneEqualsTrue", R"({"showClock":true})", R"({"showClock":1})", false,
                  R"(["ABCDEFGHIJ123",true,false,false])"},
        MergeCase{"OnePointZeroEqualsTrue", R"({"showClock":true})", R"({"showClock":1.0})", false,
                  R"(["ABCDEFGHIJ123",true,false,false])"},
        MergeCase{"NumberName", "{}", R"({"name":42})", true, R"([42,false,false,false])"},
        MergeCase{"TextFlag", "{}", R"({"backstageMode":"yes"})", true, R"(["ABCDEFGHIJ123",false,"yes",false])"},
        MergeCase{"NumberReplacesFlag", "{}", R"({"disableAdmin":1.0})", true, R"(["ABCDEFGHIJ123",false,false,1.0])"},
        MergeCase{"TextNeverEqualsNumber", R"({"name":"1"})", R"({"name":1})", true, R"([1,false,false,false])"},
        MergeCase{"ObjectKeyOrder", R"({"name":{"a":1,"b":2}})", R"({"name":{"b":2,"a":1.0}})", false,
                  R"([{"a":1,"b":2},false,false,false])"},
        MergeCase{"SameMapAgain", R"({"name":"Stage","showClock":true})", R"({"name":"Stage","showClock":true})", false,
                  R"(["Stage",true,false,false])"},
        MergeCase{"AllFour", "{}", R"({"name":"Desk","showClock":true,"backstageMode":true,"disableAdmin":true})", true,
                  R"(["Desk",true,true,true])"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace marvolt::registry
