#include "marvolt/web/ConnectionCount.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using marvolt::web::ConnectionCount;

TEST(ConnectionCount, OneAddressGroupGetsItsConnectionsAndGivesThemBackAsTheyEnd)
{
    const auto count = std::make_shared<ConnectionCount>(2);
    std::vector<ConnectionCount::Slot> held{count->take("2001:db8::1"), count->take("2001:db8::ffff:2")};
    ASSERT_TRUE(held[0] && held[1]);
    // The same /64 network is one device that may take any of its addresses.
    EXPECT_FALSE(count->take("2001:db8::3"));
    EXPECT_TRUE(count->take("2001:db8:0:1::1")) << "another /64 network";
    EXPECT_TRUE(count->take("192.0.2.7"));
    EXPECT_EQ(count->openFrom("2001:db8::9"), 2u);

    // A slot counts while a copy of it is held.
    const ConnectionCount::Slot copy = held[0];
    held[0].reset();
    EXPECT_FALSE(count->take("2001:db8::3"));
    held.clear();
    EXPECT_EQ(count->openFrom("2001:db8::9"), 1u);
    EXPECT_TRUE(count->take("2001:db8::3"));
}

TEST(ConnectionCount, ASlotOutlivingTheCountIsSafe)
{
    ConnectionCount::Slot slot;
    {
        const auto count = std::make_shared<ConnectionCount>(1);
        slot = count->take("127.0.0.1");
        ASSERT_TRUE(slot);
    }
    slot.reset();
}
