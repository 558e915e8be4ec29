/*
 * Checks scaleToWhole, which multiplies a JSON number by a whole factor and rounds the exact
 * product, with halves going to the even neighbour. One parameterized test runs three tables:
 * integers, doubles and values that cannot be scaled. An empty optional stands for a product
 * outside the signed 64-bit range or for a value that is not a finite number.
 */
#include "marvolt/core/ExactNumber.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace marvolt::registry {
namespace {

namespace json = boost::json;

struct ScaleCase {
    json::value number;
    std::int64_t factor;
    std::optional<std::int64_t> expected;
};

class ScaleToWhole : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleToWhole, RoundsTheExactProductHalfToEven)
{
    const auto& c = GetParam();
    EXPECT_EQ(core::scaleToWhole(c.number, c.factor), c.expected) << c.number << " * " << c.factor;
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// kMax times 2 overflows, and 2^63 as an unsigned value is one above kMax, so both give nothing
// instead of wrapping or being clamped. kMin itself still fits.
INSTANTIATE_TEST_SUITE_P(Integers, ScaleToWhole,
                         ::testing::Values(ScaleCase{json::value(1), 1000, 1000},
                                           ScaleCase{json::value(-7), 60'000'000, -420'000'000},
                                           ScaleCase{json::value(kMax), 1, kMax},
                                           ScaleCase{json::value(kMax), 2, std::nullopt},
                                           ScaleCase{json::value(kMin), 1, kMin},
                                           ScaleCase{json::value(std::uint64_t{1} << 63), 1, std::nullopt},
                                           ScaleCase{json::value(std::uint64_t{5}), 3, 15}));

// 4503599627370497 is 2^52 + 1; rounding it by adding 0.5 in double would give 4503599627370498.
// -2.5000000000000004 lies just past the half and goes to -3, where -2.5 goes to -2. At the edges,
// -2^63 fits while 2^63 does not.
INSTANTIATE_TEST_SUITE_P(
    Doubles, ScaleToWhole,
    ::testing::Values(ScaleCase{json::value(0.5), 1, 0}, ScaleCase{json::value(1.5), 1, 2},
                      ScaleCase{json::value(2.5), 1, 2}, ScaleCase{json::value(-0.5), 1, 0},
                      ScaleCase{json::value(-1.5), 1, -2}, ScaleCase{json::value(-2.5), 1, -2},
                      ScaleCase{json::value(-2.5000000000000004), 1, -3},
                      ScaleCase{json::value(0.0015), 1000, 2},  // the double is a hair above 1.5 thousandths
                      ScaleCase{json::value(0.1), 60'000'000, 6'000'000}, ScaleCase{json::value(-0.0), 1000, 0},
                      ScaleCase{json::value(1e-300), 1000, 0},
                      ScaleCase{json::value(4503599627370497.0), 1, 4503599627370497},
                      ScaleCase{json::value(-9223372036854775808.0), 1, kMin},
                      ScaleCase{json::value(9223372036854775808.0), 1, std::nullopt},
                      ScaleCase{json::value(1e300), 1000, std::nullopt}));

// There is no conversion between kinds: true does not count as 1, and the text "1" is not parsed.
INSTANTIATE_TEST_SUITE_P(
    NotNumbers, ScaleToWhole,
    ::testing::Values(ScaleCase{json::value(std::numeric_limits<double>::infinity()), 1, std::nullopt},
                      ScaleCase{json::value(std::numeric_limits<double>::quiet_NaN()), 1, std::nullopt},
                      ScaleCase{json::value(true), 1, std::nullopt}, ScaleCase{json::value(nullptr), 1, std::nullopt},
                      ScaleCase{json::value("1"), 1, std::nullopt}));

}  // namespace
}  // namespace marvolt::registry
