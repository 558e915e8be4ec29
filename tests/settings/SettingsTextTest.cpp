/*
 * Pins down the exact text written for JSON scalars, strings and nested containers, and the input
 * that is refused. Tables compare the output with literal text, while a random sweep sends doubles
 * through the writer and back through readJson, so the two must agree on kind as well as value.
 * Non-finite numbers and text that is not UTF-8 throw std::invalid_argument, wherever they sit in
 * the value.
 */
#include "marvolt/settings/SettingsText.hpp"

#include "marvolt/core/JsonReader.hpp"

#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

namespace json = boost::json;
using marvolt::core::readJson;
using marvolt::settings::writeSettingsDouble;
using marvolt::settings::writeSettingsText;

struct TextCase {
    json::value value;
    std::string expected;
};

TEST(SettingsText, WritesScalars)
{
    // The last two are the ends of the signed and unsigned 64-bit ranges; going through a double
    // would lose their final digits.
    const TextCase cases[] = {
        {nullptr, "null"},
        {true, "true"},
        {false, "false"},
        {0, "0"},
        {-7, "-7"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(writeSettingsText(test.value), test.expected);
    }
}

TEST(SettingsText, WritesFloatsInTheirShortestForm)
{
    // Uses the fewest digits that read back to the same double, and adds ".0" to whole numbers so
    // that they stay floats. Plain notation runs from 0.0001 up to just below 1e16:
    // 9999999999999998.0 is written out, while 1e16 becomes 1e+16 and 0.00001 becomes 1e-05. An
    // exponent has a sign and at least two digits, so 1.2345e-7 gives 1.2345e-07.
    const std::pair<double, std::string> cases[] = {
        {1500.0, "1500.0"},
        {1e3, "1000.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {2.5, "2.5"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {449.65000000000003, "449.65000000000003"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {1e-05, "1e-05"},
        {-1.5e-05, "-1.5e-05"},
        {1.2345e-7, "1.2345e-07"},
        {123456789012345.6, "123456789012345.6"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {-1e16, "-1e+16"},
        {1e22, "1e+22"},
        {1e100, "1e+100"},
        {1.2345678901234568e+20, "1.2345678901234568e+20"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& [number, expected] : cases) {
        EXPECT_EQ(writeSettingsDouble(number), expected);
        EXPECT_EQ(writeSettingsText(number), expected);
    }
}

TEST(SettingsText, FloatsReadBackToTheSameDoubleAndKind)
{
    // The fixed seed repeats the same numbers on every run. Using random bits as doubles covers
    // very small and very large exponents, not just everyday values.
    std::mt19937_64 random(7);
    for (int index = 0; index < 50000; ++index) {
        const double number = std::bit_cast<double>(random());
        // Bit patterns for infinities and NaN turn up as well, and the writer refuses those.
        if (!std::isfinite(number)) {
            continue;
        }
        const std::string text = writeSettingsDouble(number);
        const json::value read = readJson(text);
        // Stops the test on a wrong kind, because get_double below requires a double.
        ASSERT_TRUE(read.is_double()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(read.get_double()), std::bit_cast<std::uint64_t>(number)) << text;
    }
}

TEST(SettingsText, RefusesNumbersThatAreNotFinite)
{
    for (const double number : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(writeSettingsDouble(number), std::invalid_argument);
        // The number is also refused inside an array, after a valid element has been handled.
        EXPECT_THROW(writeSettingsText(json::array{1, number}), std::invalid_argument);
    }
}

TEST(SettingsText, WritesTextAsPureAscii)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain text ~", R"("plain text ~")"},
        {"", R"("")"},
        {"\"quoted\" back\\slash", R"("\"quoted\" back\\slash")"},
        {"a/b", R"("a/b")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f", R"("\u007f")"},
        {"caf\xC3\xA9", R"("caf\u00e9")"},
        {"\xC2\x80", R"("\u0080")"},
        {"\xE2\x82\xAC", R"("\u20ac")"},
        {"\xEF\xBF\xBF", R"("\uffff")"},
        {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
        {"\xF0\x90\x80\x80", R"("\ud800\udc00")"},
        {"\xF4\x8F\xBF\xBF", R"("\udbff\udfff")"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(writeSettingsText(json::string(text)), expected);
        // Keys are written the same way.
        EXPECT_EQ(writeSettingsText(json::object{{text, 1}}), "{\n    " + expected + ": 1\n}");
    }
}

TEST(SettingsText, RefusesTextThatIsNotUtf8)
{
    // In order: a byte UTF-8 never uses, a sequence cut short, an overlong form, an encoded
    // surrogate, a value above U+10FFFF, and a continuation byte with no lead byte.
    for (const std::string text : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\x80"}) {
        EXPECT_THROW(writeSettingsText(json::string(text)), std::invalid_argument);
    }
}

TEST(SettingsText, LaysOutContainersWithFourSpaceIndentation)
{
    // Empty containers stay on one line at any depth, other elements get a line each, and there is
    // no newline at the end. Keys keep the order of the input, so "z" comes before "a".
    const std::pair<std::string, std::string> cases[] = {
        {"[]", "[]"},
        {"{}", "{}"},
        {"[1]", "[\n    1\n]"},
        {R"({"a": 1})", "{\n    \"a\": 1\n}"},
        {R"([1, [], {}, [2.0, {"b": null}]])",
         "[\n"
         "    1,\n"
         "    [],\n"
         "    {},\n"
         "    [\n"
         "        2.0,\n"
         "        {\n"
         "            \"b\": null\n"
         "        }\n"
         "    ]\n"
         "]"},
        {R"({"z": {"title": "Opening", "items": [true, false]}, "a": []})",
         "{\n"
         "    \"z\": {\n"
         "        \"title\": \"Opening\",\n"
         "        \"items\": [\n"
         "            true,\n"
         "            false\n"
         "        ]\n"
         "    },\n"
         "    \"a\": []\n"
         "}"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(writeSettingsText(readJson(input)), expected) << input;
    }
}
