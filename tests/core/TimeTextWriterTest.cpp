/*
 * Compares writeTimeText's output with fixed texts, then checks that it throws outside its range.
 * The accepted and the refused instants meet at both ends of the years 1 to 9999, one microsecond
 * apart, so a boundary that shifts either way fails a test.
 */
#include "marvolt/core/TimeText.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace marvolt::registry {
namespace {

using namespace std::chrono;

struct WrittenCase {
    core::Instant instant;
    const char* text;
};

class WrittenForm : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenForm, WritesUtcWithSixFractionDigitsOrNone)
{
    EXPECT_EQ(core::writeTimeText(GetParam().instant), GetParam().text);
}

// Whole seconds have no fraction; otherwise six digits are written, so 1us gives .000001. Year 999
// is padded to 0999. The 1969 row lies one microsecond before the epoch, a count of -1: it must
// round down to second 59 with fraction 999999, not towards zero.
INSTANTIATE_TEST_SUITE_P(
    Instants, WrittenForm,
    ::testing::Values(
        WrittenCase{core::Instant{sys_days{2026y / March / 4}} + 9h + 5min + 7s + 500ms,
                    "2026-03-04T09:05:07.500000+00:00"},
        WrittenCase{core::Instant{sys_days{2026y / March / 4}} + 9h + 5min + 7s, "2026-03-04T09:05:07+00:00"},
        WrittenCase{core::Instant{sys_days{2026y / December / 31}} + 23h + 59min + 59s + 1us,
                    "2026-12-31T23:59:59.000001+00:00"},
        WrittenCase{core::Instant{sys_days{999y / July / 1}} + 123456us, "0999-07-01T00:00:00.123456+00:00"},
        WrittenCase{core::Instant{sys_days{1y / January / 1}}, "0001-01-01T00:00:00+00:00"},
        WrittenCase{core::Instant{sys_days{10000y / January / 1}} - 1us, "9999-12-31T23:59:59.999999+00:00"},
        WrittenCase{core::Instant{sys_days{1969y / December / 31}} + 23h + 59min + 59s + 999999us,
                    "1969-12-31T23:59:59.999999+00:00"},
        WrittenCase{core::Instant{sys_days{2024y / February / 29}} + 12h, "2024-02-29T12:00:00+00:00"}));

TEST(WrittenForm, RefusesInstantsOutsideTheYearsOneTo9999)
{
    // The first microsecond too early and the first too late; the extreme instants after them
    // catch arithmetic that overflows before the range is checked.
    EXPECT_THROW(core::writeTimeText(core::Instant{sys_days{1y / January / 1}} - 1us), std::out_of_range);
    EXPECT_THROW(core::writeTimeText(core::Instant{sys_days{10000y / January / 1}}), std::out_of_range);
    EXPECT_THROW(core::writeTimeText(core::Instant::max()), std::out_of_range);
    EXPECT_THROW(core::writeTimeText(core::Instant::min()), std::out_of_range);
}

}  // namespace
}  // namespace marvolt::registry
