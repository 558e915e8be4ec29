/*
 * Drives the limiter with made-up times instead of waiting: noteWrong records a wrong key for an
 * address, and allows tells whether that address may try again at the given moment.
 */
#include "marvolt/access/WrongKeyLimiter.hpp"

#include <gtest/gtest.h>

namespace marvolt::access {
namespace {

using namespace std::chrono_literals;
using Clock = WrongKeyLimiter::Clock;

const Clock::time_point kStart{};

TEST(WrongKeyLimiter, HoldsBackAnAddressPastItsWrongKeysUntilTheOldestAges)
{
    WrongKeyLimiter limiter(3, 60s, 100);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(limiter.allows("10.0.0.7", kStart + i * 1s)) << i;
        limiter.noteWrong("10.0.0.7", kStart + i * 1s);
    }
    // Wrong keys stand at 0, 1 and 2 s. At 59 s all three still count; at 60 s the first is
    // exactly one window old and drops out, leaving two.
    EXPECT_FALSE(limiter.allows("10.0.0.7", kStart + 3s));
    EXPECT_TRUE(limiter.allows("10.0.0.8", kStart + 3s)) << "another address is not held back";
    EXPECT_FALSE(limiter.allows("10.0.0.7", kStart + 59s));
    EXPECT_TRUE(limiter.allows("10.0.0.7", kStart + 60s)) << "the first wrong key has aged";
    limiter.noteWrong("10.0.0.7", kStart + 60s);
    EXPECT_FALSE(limiter.allows("10.0.0.7", kStart + 60s));
    EXPECT_TRUE(limiter.allows("10.0.0.7", kStart + 121s)) << "all aged";
}

TEST(WrongKeyLimiter, RemembersABoundedNumberOfAddresses)
{
    WrongKeyLimiter limiter(1, 60s, 4);
    for (int i = 0; i < 100; ++i) {
        // All 100 notes fall within 99 ms, so at 1 s none has aged and the first address is
        // allowed only because it was forgotten.
        limiter.noteWrong("10.0.1." + std::to_string(i), kStart + i * 1ms);
        EXPECT_LE(limiter.size(), 4u);
    }
    // The latest stay held back; the quietest were forgotten.
    EXPECT_FALSE(limiter.allows("10.0.1.99", kStart + 1s));
    EXPECT_TRUE(limiter.allows("10.0.1.0", kStart + 1s));
}

}  // namespace
}  // namespace marvolt::access
