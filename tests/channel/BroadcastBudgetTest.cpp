#include "marvolt/channel/BroadcastBudget.hpp"

#include <gtest/gtest.h>

namespace marvolt::channel {
namespace {

using namespace std::chrono_literals;

TEST(BroadcastBudget, ABurstThenTheRate)
{
    const auto start = BroadcastBudget::Clock::time_point{} + 1h;
    BroadcastBudget budget(20, 40, start);
    int taken = 0;
    while (budget.take(start)) {
        ++taken;
    }
    EXPECT_EQ(taken, 40);
    EXPECT_FALSE(budget.take(start + 49ms));
    EXPECT_TRUE(budget.take(start + 50ms));  // one token per 50 ms
    EXPECT_FALSE(budget.take(start + 60ms));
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
    BroadcastBudget budget(20, 40, start);
    // A key held down at 30 presses a second for three seconds.
    for (int press = 0; press < 90; ++press) {
        EXPECT_TRUE(budget.take(start + press * 33ms)) << press;
    }
}

}  // namespace
}  // namespace marvolt::channel
