/*
 * Checks that encodeMessage writes an event name and a JSON value as one object, event first, and
 * that parsing this text gives back equal data.
 */
#include "marvolt/channel/Envelope.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <string>

namespace marvolt::channel {
namespace {

namespace json = boost::json;

TEST(Envelope, WritesEventThenData)
{
    EXPECT_EQ(*encodeMessage("client-settings", json::parse(R"({"b":1,"a":[true,null]})")),
              R"({"event":"client-settings","data":{"b":1,"a":[true,null]}})");
    EXPECT_EQ(*encodeMessage("client-identify", nullptr), R"({"event":"client-identify","data":null})");
}

TEST(Envelope, DecodesBackToTheSameData)
{
    json::array longList;  // far longer than any buffer the text is written through
    for (int i = 0; i < 5000; ++i) {
        // Steps of 0.25 mix whole and fractional doubles, so both forms of number text are
        // covered.
        longList.push_back(json::object{{"id", "display-" + std::to_string(i)}, {"n", i * 0.25}});
    }
    // The first case holds an escaped quote, a line break, a non-ASCII letter and
    // 18446744073709551615, which is 2^64 - 1 and fits no signed 64-bit integer.
    const json::value cases[] = {
        json::parse(R"({"name":"Bühne \"A\"\n","n":-0.5,"big":18446744073709551615})"),
        longList,
    };
    for (const json::value& data : cases) {
        const json::value decoded = json::parse(*encodeMessage("clients", data));
        EXPECT_EQ(decoded.at("event"), json::value("clients"));
        EXPECT_EQ(decoded.at("data"), data);
    }
}

}  // namespace
}  // namespace marvolt::channel
