/*
 * Passes comma-separated name=value texts to withTestChanges and compares the result with default
 * limits: named limits change, others keep their value, and an empty item, as between two commas,
 * is skipped.
 */
#include "marvolt/limits/ServerLimits.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>

namespace marvolt::limits {
namespace {

TEST(WithTestChanges, ChangesTheNamedLimitsOnly)
{
    const ServerLimits changed =
        withTestChanges({}, "requestTime=3000,backlogBytes=65536,,broadcastsPerSecond=0.5,testSaveDelay=200");
    EXPECT_EQ(changed.requestTime, Milliseconds{3000});
    EXPECT_EQ(changed.backlogBytes, 65536u);
    EXPECT_EQ(changed.broadcastsPerSecond, 0.5);
    EXPECT_EQ(changed.testSaveDelay, Milliseconds{200});
    EXPECT_EQ(changed.messageBytes, ServerLimits{}.messageBytes);
    EXPECT_EQ(withTestChanges({}, "").records, ServerLimits{}.records);
}

TEST(WithTestChanges, RefusesUnknownNamesAndBadValues)
{
    // A value must be used up entirely: 3s fails on its unit and 1e3 on its exponent, although
    // broadcastsPerSecond accepts a fraction.
    for (const std::string_view text :
         {"nosuchlimit=1", "requestTime", "requestTime=", "requestTime=3s", "backlogBytes=-1", "records=1e3"}) {
        EXPECT_THROW(withTestChanges({}, text), std::invalid_argument) << text;
    }
}

}  // namespace
}  // namespace marvolt::limits
