#include "marvolt/channel/BroadcastBudget.hpp"

#include <gtest/gtest.h>

namespace marvolt::channel {
namespace {

using namespace std::chrono_literals;

TEST(BroadcastBudget, StartsSmallFillsToABurstThenGivesTheRate)
{
    const auto start = BroadcastBudget::Clock::time_point{} + 1h;
    BroadcastBudget budget(20, 40, 2, start);
    EXPECT_TRUE(budget.take(start));
    EXPECT_TRUE(budget.take(start));
    EXPECT_FALSE(budget.take(start));
    int taken = 0;
    while (budget.take(start + 10s)) {
        ++taken;
    }
    EXPECT_EQ(taken, 40);
    taken = 0;
    EXPECT_FALSE(budget.take(start + 10s + 49ms));
    EXPECT_TRUE(budget.take(start + 10s + 50ms));  // one token per 50 ms
    EXPECT_FALSE(budget.take(start + 10s + 60ms));
    // A long pause fills the bucket to its burst, no further.
    taken = 0;
    while (budget.take(start + 1h)) {
        ++taken;
    }
    EXPECT_EQ(taken, 40);
}

TEST(BroadcastBudget, AHumanPaceNeverRunsOut)
{
    const auto start = BroadcastBudget::Clock::time_point{} + 1h;
    BroadcastBudget budget(20, 40, 2, start);
    // Ten presses a second from the moment the page opened, then, once it has been open a
    // while, a key held down at 30 presses a second for three seconds.
    for (int press = 0; press < 50; ++press) {
        EXPECT_TRUE(budget.take(start + press * 100ms)) << press;
    }
    const auto held = start + 60s;
    for (int press = 0; press < 90; ++press) {
        EXPECT_TRUE(budget.take(held + press * 33ms)) << press;
    }
}

}  // namespace
}  // namespace marvolt::channel
