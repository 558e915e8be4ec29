/*
 * Checks the server time with the configured offset added, the offset worked out from a difference
 * in microseconds, and the text form of an instant in epoch milliseconds. The three functions are
 * tested separately, largely by tables, and a fake clock set to kNow makes the first one
 * repeatable. Instants count whole microseconds while offsets are in milliseconds, so many cases
 * sit at fractions of a millisecond, where rounding and signs matter.
 */
#include "marvolt/channel/SharedClock.hpp"

#include "ChannelTestSupport.hpp"

#include <cmath>
#include <utility>
#include <stdexcept>

namespace marvolt::channel {
namespace {

using testing::FakeUtcClock;
namespace json = boost::json;
using namespace std::chrono;

// The 250 microseconds keep the value off a whole millisecond, so a result cut to milliseconds
// would not pass.
constexpr Instant kNow = Instant{sys_days{2026y / June / 15}} + 12h + 30min + 250us;

// The offset is JSON text, so its spelling picks the number kind: 1500 parses as an integer and
// 1500.0 as a double.
struct OffsetCase {
    const char* offset;
    microseconds added;
};

class SharedTime : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(SharedTime, AddsTheOffsetRoundedToTheMicrosecond)
{
    settings::Config config("1.1.0");
    config.config["timeOffset"] = json::parse(GetParam().offset);
    const FakeUtcClock clock(kNow);
    EXPECT_EQ(getCurrentTime(config, clock), kNow + GetParam().added) << GetParam().offset;
}

// Negative halves go to the even neighbour as well, so -62.5 gives -62 microseconds. 0.0006 ms is
// 0.6 microseconds and rounds up to 1.
INSTANTIATE_TEST_SUITE_P(
    Offsets, SharedTime,
    ::testing::Values(OffsetCase{"0", 0us}, OffsetCase{"1500", 1500ms}, OffsetCase{"1500.0", 1500ms},
                      OffsetCase{"-250.0", -250ms}, OffsetCase{"-0.0", 0us}, OffsetCase{"86400000", 24h},
                      OffsetCase{"0.001", 1us},
                      OffsetCase{"0.0625", 62us},   // exactly 62.5 microseconds: to the even neighbour
                      OffsetCase{"0.1875", 188us},  // exactly 187.5
                      OffsetCase{"-0.0625", -62us}, OffsetCase{"0.0006", 1us}));

TEST(SharedTimeOffset, MissingKeyCountsAsZero)
{
    settings::Config config("1.1.0");
    config.config.erase("timeOffset");
    const FakeUtcClock clock(kNow);
    EXPECT_EQ(getCurrentTime(config, clock), kNow);
}

TEST(SharedTimeOffset, OffsetsItCannotAddOrWriteLeaveTheServersOwnTime)
{
    settings::Config config("1.1.0");
    const FakeUtcClock clock(kNow);
    // The first four are not numbers. 1e300 and the two largest integers overflow when turned into
    // microseconds; 1e15 ms would fit 64 bits but lies over 31,000 years away. The last two are
    // closer to the edge: from kNow, -64000000000000 ms lands before year 1 and 253000000000000 ms
    // after year 9999.
    for (const char* offset : {"null", "\"1500\"", "true", "[1]", "1e300", "1e15", "-1e15", "9223372036854775807",
                               "18446744073709551615", "-64000000000000", "253000000000000"}) {
        config.config["timeOffset"] = json::parse(offset);
        EXPECT_EQ(getCurrentTime(config, clock), kNow) << offset;
        // An unusable offset is passed over when the time is read; it is not reset to 0 in the
        // configuration.
        EXPECT_EQ(config.get("timeOffset"), json::parse(offset)) << "the setting stays";
    }
}

// The expected value is a double so that the table can ask for a negative zero.
struct DifferenceCase {
    std::int64_t micros;
    double millis;
};

class OffsetFromDifference : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(OffsetFromDifference, FollowsTheDoubleSteps)
{
    const double result = offsetMillisFromDifference(GetParam().micros);
    EXPECT_EQ(result, GetParam().millis) << GetParam().micros;
    // -0.0 compares equal to 0.0, so the sign needs its own check: -500 must give -0.0 and 500
    // must give 0.0.
    EXPECT_EQ(std::signbit(result), std::signbit(GetParam().millis)) << GetParam().micros;
}

// Halves go to the even millisecond, so 1500 and 2500 both give 2. The rounding sees the double
// and not the exact value: 501500 is exactly 501.5 ms, which would go to 502, yet the result is
// 501.
INSTANTIATE_TEST_SUITE_P(Table, OffsetFromDifference,
                         ::testing::Values(DifferenceCase{0, 0.0}, DifferenceCase{1'500'000, 1500.0},
                                           DifferenceCase{1500, 2.0}, DifferenceCase{2500, 2.0},
                                           DifferenceCase{500, 0.0}, DifferenceCase{501, 1.0},
                                           DifferenceCase{-500, -0.0}, DifferenceCase{-499, -0.0},
                                           DifferenceCase{-1, -0.0}, DifferenceCase{-501, -1.0},
                                           DifferenceCase{501'500, 501.0},  // 0.5015 s is a hair below, as a double
                                           DifferenceCase{-501'500, -501.0}, DifferenceCase{-1500, -2.0},
                                           DifferenceCase{-250'000, -250.0}));

// Past 2^53 microseconds the quotient must still be the double nearest the exact one;
// converting to double before dividing gives the neighbouring millisecond here.
INSTANTIATE_TEST_SUITE_P(WideDifferences, OffsetFromDifference,
                         ::testing::Values(DifferenceCase{284137085693065456, 284137085693065.0},
                                           DifferenceCase{-109252271307800520, -109252271307801.0},
                                           DifferenceCase{222315780286594536, 222315780286595.0},
                                           DifferenceCase{248685229758111501, 248685229758112.0}));

// -1 microsecond has a whole part of 0, so the sign cannot come from that part alone. The last
// case has 18 digits, more than a double can hold exactly, so a detour through floating point
// would spoil the decimals.
TEST(EpochMillisText, WritesMillisecondsWithTheMicrosecondsAsThreeDecimals)
{
    const std::pair<Instant, const char*> cases[] = {
        {Instant{}, "0.000"},
        {Instant{1us}, "0.001"},
        {Instant{-1us}, "-0.001"},
        {Instant{-1500us}, "-1.500"},
        {Instant{1'765'000'000'123'456us}, "1765000000123.456"},
        {Instant{1'765'000'000'120'000us}, "1765000000120.000"},
        {Instant{sys_days{1y / January / 1}}, "-62135596800000.000"},
        {Instant{sys_days{9999y / December / 31}} + 86399999999us, "253402300799999.999"},
    };
    for (const auto& [instant, text] : cases) {
        EXPECT_EQ(epochMillisText(instant), text) << text;
    }
}

}  // namespace
}  // namespace marvolt::channel
