/*
 * Checks readJson on text held in the tests, comparing the returned value with one built by hand,
 * by std::from_chars or by Boost.JSON's own parser. The number tests go from the choice of kind to
 * the exact bits of a double, since plain equality would miss a changed integer kind or a lost
 * minus sign on zero. The rest fix what is refused, what whitespace and text survive, and where
 * nesting stops. Refusal means a thrown boost::system::system_error.
 */
#include "marvolt/core/JsonReader.hpp"

#include <boost/json.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace json = boost::json;
namespace core = marvolt::core;

namespace {

// Gives the reference value for a decimal text: std::from_chars rounds to the nearest double. Its
// error code is not looked at, so text it cannot convert yields 0; pass only plain numbers within
// a double's range.
double exactDouble(const std::string& text)
{
    double number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

// Depth counts the arrays themselves, the empty innermost one included: nested(3) is [[[]]].
std::string nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

}  // namespace

// The kind stands beside the value because Boost.JSON compares signed and unsigned integers by
// number, so equality alone would accept int64 7 for uint64 7.
struct KindCase {
    std::string text;
    json::kind kind;
    json::value expected;
};

TEST(JsonReader, NumbersKeepTheirKind)
{
    // Whole numbers take int64 while they fit, then uint64, then double, so the rows sit on both
    // sides of each boundary. A fraction or an exponent makes a double even when the number is
    // whole: 7.0 and 1e3. The integer -0 has no sign to keep and becomes plain 0.
    const KindCase cases[] = {
        {"7", json::kind::int64, std::int64_t{7}},
        {"-0", json::kind::int64, std::int64_t{0}},
        {"-7", json::kind::int64, std::int64_t{-7}},
        {"9223372036854775807", json::kind::int64, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", json::kind::int64, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", json::kind::uint64, std::uint64_t{9223372036854775808ULL}},
        {"18446744073709551615", json::kind::uint64, std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", json::kind::double_, 18446744073709551616.0},
        {"-9223372036854775809", json::kind::double_, -9223372036854775809.0},
        {"7.0", json::kind::double_, 7.0},
        {"1500.0", json::kind::double_, 1500.0},
        {"1e3", json::kind::double_, 1000.0},
        {"1E3", json::kind::double_, 1000.0},
        {"-0.0", json::kind::double_, -0.0},
        {"2.5e-3", json::kind::double_, 0.0025},
    };
    for (const auto& test : cases) {
        const json::value value = core::readJson(test.text);
        EXPECT_EQ(value.kind(), test.kind) << test.text;
        EXPECT_EQ(value, test.expected) << test.text;
    }
    // -0.0 equals 0.0, so the loop above cannot notice a lost sign.
    EXPECT_TRUE(std::signbit(core::readJson("-0.0").get_double()));
}

// The texts include the largest finite double, the smallest normal one and the smallest subnormal.
// 9007199254740993.0 is 2^53 + 1, halfway between two doubles, and must round to the even one,
// 9007199254740992.
TEST(JsonReader, SeventeenDigitNumbersComeBackExactly)
{
    // Numbers that a fast decimal conversion reads one unit in the last place off.
    for (const std::string text :
         {"449.65000000000003", "449.64999999999998", "0.30000000000000004", "1.7976931348623157e308",
          "2.2250738585072014e-308", "5e-324", "-123456.78901234567", "9007199254740993.0"}) {
        const json::value value = core::readJson(text);
        // Stops here on another kind, because get_double requires the value to hold a double.
        ASSERT_TRUE(value.is_double()) << text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value.get_double()), std::bit_cast<std::uint64_t>(exactDouble(text)))
            << text;
    }
}

TEST(JsonReader, RandomDoublesWithSeventeenDigitsReadBackExactly)
{
    // The fixed seed repeats the same sequence of draws on each run, so a failure can be
    // reproduced.
    std::mt19937_64 random(20240601);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    int checked = 0;
    for (int index = 0; index < 20000; ++index) {
        // Even rounds draw ordinary sizes; odd rounds take 64 random bits as a double, which
        // reaches the whole exponent range, subnormals included, but also infinities and NaN,
        // which JSON cannot express.
        const double number = index % 2 == 0 ? spread(random) : std::bit_cast<double>(random());
        if (!std::isfinite(number)) {
            continue;
        }
        char text[40];
        // One digit before the point and sixteen after make seventeen significant digits, enough
        // to identify any double. The longest result, such as -1.2345678901234567e-308, has 24
        // characters and fits the buffer.
        std::snprintf(text, sizeof text, "%.16e", number);
        // Also inside a structure, as numbers arrive in messages.
        const json::value value = core::readJson(std::string("{\"data\":[") + text + "]}");
        const double read = value.at("data").at(0).as_double();
        ASSERT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(number)) << text;
        ++checked;
    }
    // Guards against a loop that skips nearly everything and still passes. Only about 1 in 2048
    // random bit patterns is not finite, so some five of the 20000 rounds drop out.
    EXPECT_GT(checked, 19000);
}

// Underflow is accepted while overflow is not: 1e-400 reads as 0.0, but 1e400 is among the refused
// texts of the next test.
TEST(JsonReader, TinyNumbersBecomeZeroWithTheirSign)
{
    const json::value positive = core::readJson("1e-400");
    ASSERT_TRUE(positive.is_double());
    EXPECT_EQ(positive.get_double(), 0.0);
    EXPECT_FALSE(std::signbit(positive.get_double()));
    EXPECT_TRUE(std::signbit(core::readJson("-1e-400").get_double()));
}

TEST(JsonReader, RefusesAnythingButExactlyOneFiniteJsonValue)
{
    // Covers empty and cut-off input, content after the first value, a byte order mark, numbers
    // beyond a double's range, a lone surrogate escape, bytes that are not UTF-8 (C0 AF is an
    // overlong form), and common extensions such as comments, trailing commas and single quotes.
    const std::string refused[] = {
        "",      "   ",        "{\"a\": 1",          "[1,",    "\"cut",    "1 2",         "{} x",     "\xEF\xBB\xBF{}",
        "1e400", "-1e400",     "[1, 1e99999999999]", "NaN",    "Infinity", "\"\\ud800\"", "\"\xFF\"", "\"\xC0\xAF\"",
        "[1,]",  "{\"a\":1,}", "// note\n1",         "'text'", "01",       "+1",          ".5",       "{\"a\" 1}",
    };
    for (const auto& text : refused) {
        EXPECT_THROW(core::readJson(text), boost::system::system_error) << '"' << text << '"';
    }
}

TEST(JsonReader, AcceptsSurroundingWhitespace)
{
    EXPECT_EQ(core::readJson(" \t\r\n{\"a\": [true, false, null]} \n"), json::parse(R"({"a":[true,false,null]})"));
}

TEST(JsonReader, KeepsMemberOrderAndText)
{
    const json::value value = core::readJson(R"({"z": 1, "a": "\u00e9\ud83d\ude00\n", "m": {}})");
    const json::object& object = value.get_object();
    // The iterator below steps through three members without checking for the end, so a smaller
    // object must stop the test here.
    ASSERT_EQ(object.size(), 3U);
    auto member = object.begin();
    EXPECT_EQ(member->key(), "z");
    EXPECT_EQ((++member)->key(), "a");
    EXPECT_EQ(member->value().get_string(), "\xC3\xA9\xF0\x9F\x98\x80\n");
    EXPECT_EQ((++member)->key(), "m");
}

TEST(JsonReader, LimitsTheNesting)
{
    EXPECT_NO_THROW(core::readJson(nested(marvolt::core::kDefaultMaxJsonDepth)));
    EXPECT_THROW(core::readJson(nested(marvolt::core::kDefaultMaxJsonDepth + 1)), boost::system::system_error);
    // The limit is inclusive: with 3, three levels pass and the fourth throws. Objects count like
    // arrays, as the four nested ones below show.
    EXPECT_NO_THROW(core::readJson(nested(3), 3));
    EXPECT_THROW(core::readJson(nested(4), 3), boost::system::system_error);
    EXPECT_THROW(core::readJson(R"({"a": {"b": {"c": {}}}})", 3), boost::system::system_error);
    // Hostile input: far deeper than any stack could recurse.
    EXPECT_THROW(core::readJson(std::string(1'000'000, '[')), boost::system::system_error);
}
