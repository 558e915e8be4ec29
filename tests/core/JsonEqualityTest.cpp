/*
 * Checks jsonEquals, which compares JSON values by what they mean and not by how they are stored.
 * Numbers of different kinds are equal when their exact values are, true and false equal 1 and 0,
 * and the same rules hold inside arrays and objects. Array order counts, object key order does
 * not. Tables of JSON text cover values as the parser produces them; the last two tests build
 * number values that those tables do not reach.
 */
#include "marvolt/core/JsonEquality.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace marvolt::registry {
namespace {

namespace json = boost::json;

struct EqualityCase {
    const char* a;
    const char* b;
    bool equal;
};

class JsonEqualityTable : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(JsonEqualityTable, ComparesByValueInBothDirections)
{
    const auto& c = GetParam();
    // The parser picks the number kind from the text: 1 becomes a signed integer, 1.0 a double,
    // and a whole number above 2^63 - 1 an unsigned integer.
    const json::value a = json::parse(c.a);
    const json::value b = json::parse(c.b);
    EXPECT_EQ(core::jsonEquals(a, b), c.equal) << c.a << " vs " << c.b;
    // The two sides can be of different kinds, so a rule handled for one order only would show up
    // here.
    EXPECT_EQ(core::jsonEquals(b, a), c.equal) << c.b << " vs " << c.a;
}

// Booleans match just the numbers 0 and 1, so true differs from 2. Text is never converted, which
// keeps "1" apart from 1, and null differs from both false and 0. The nested cases show that
// [[true]] equals [[1]] and that a difference in letter case deep inside an object still counts.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JsonEqualityTable,
    ::testing::Values(
        EqualityCase{"1", "1.0", true}, EqualityCase{"1", "2", false}, EqualityCase{"0.0", "-0.0", true},
        EqualityCase{"0.5", "0", false}, EqualityCase{"false", "0", true}, EqualityCase{"true", "1", true},
        EqualityCase{"true", "1.0", true}, EqualityCase{"false", "0.0", true}, EqualityCase{"true", "2", false},
        EqualityCase{"true", "true", true}, EqualityCase{"false", "true", false}, EqualityCase{"\"1\"", "1", false},
        EqualityCase{"\"true\"", "true", false}, EqualityCase{"\"\"", "false", false},
        EqualityCase{"\"abc\"", "\"abc\"", true}, EqualityCase{"\"Abc\"", "\"abc\"", false},
        EqualityCase{"null", "null", true}, EqualityCase{"null", "false", false}, EqualityCase{"null", "0", false},
        EqualityCase{"[]", "{}", false}, EqualityCase{"[1, 2]", "[1.0, 2]", true},
        EqualityCase{"[1, 2]", "[2, 1]", false}, EqualityCase{"[1]", "[1, 1]", false},
        EqualityCase{"[[true]]", "[[1]]", true},
        EqualityCase{"{\"a\": 1, \"b\": [true]}", "{\"b\": [1], \"a\": 1.0}", true},
        EqualityCase{"{\"a\": 1}", "{\"a\": 1, \"b\": 2}", false}, EqualityCase{"{\"a\": 1}", "{\"b\": 1}", false},
        EqualityCase{"{\"a\": {\"x\": \"y\"}}", "{\"a\": {\"x\": \"Y\"}}", false}));

// Pairs that a conversion to double (or between the integer kinds) would call equal.
INSTANTIATE_TEST_SUITE_P(WideNumbers, JsonEqualityTable,
                         ::testing::Values(EqualityCase{"9223372036854775807", "9223372036854775807.0", false},
                                           EqualityCase{"9223372036854775808", "9223372036854775808.0", true},
                                           EqualityCase{"9223372036854775808", "9223372036854775807", false},
                                           EqualityCase{"18446744073709551615", "18446744073709551616.0", false},
                                           EqualityCase{"18446744073709551615", "-1", false},
                                           EqualityCase{"9007199254740993", "9007199254740992.0", false},
                                           EqualityCase{"9007199254740992", "9007199254740992.0", true},
                                           EqualityCase{"-9223372036854775808", "-9223372036854775808.0", true},
                                           EqualityCase{"1", "1e400", false}));

// The parser stores a small whole number such as 5 as a signed integer, so an unsigned 5 has to be
// built directly.
TEST(JsonEquality, UnsignedKindEqualsTheSameSignedValue)
{
    EXPECT_TRUE(core::jsonEquals(json::value(std::uint64_t{5}), json::value(std::int64_t{5})));
    EXPECT_TRUE(core::jsonEquals(json::value(std::uint64_t{1}), json::value(true)));
    EXPECT_TRUE(core::jsonEquals(json::value(std::uint64_t{5}), json::value(5.0)));
}

TEST(JsonEquality, NotANumberEqualsNothing)
{
    // JSON text has no spelling for this value, so it comes from C++.
    const json::value nan = std::numeric_limits<double>::quiet_NaN();
    // Both arguments are the same object, so a shortcut that takes a value as equal to itself
    // would fail here.
    EXPECT_FALSE(core::jsonEquals(nan, nan));
    EXPECT_FALSE(core::jsonEquals(nan, json::value(0)));
}

}  // namespace
}  // namespace marvolt::registry
