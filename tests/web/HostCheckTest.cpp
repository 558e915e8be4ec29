/*
 * Checks which Host header values are accepted, and where the accepted names come from.
 * AllowedHosts takes IP literals and localhost besides the names it is given; hostNamesOfList and
 * machineHostNames produce such names from text and from the machine.
 */
#include "marvolt/web/HostCheck.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

using marvolt::web::AllowedHosts;
using marvolt::web::hostNamesOfList;

namespace {

TEST(AllowedHosts, IpLiteralsLocalhostAndTheGivenNames)
{
    const AllowedHosts hosts({"stage-pc", "stage-pc.local", "Timer.Venue.Example"});
    // A name must match as a whole, whatever its case; beginning with an accepted name or address
    // is not enough. The short form 127.1 does not count as an IP literal, and a colon must be
    // followed by a numeric port.
    const std::pair<std::string_view, bool> cases[] = {
        {"127.0.0.1:2359", true},
        {"192.168.1.20", true},
        {"[::1]:2359", true},
        {"[fe80::1]", true},
        {"localhost:2359", true},
        {"LocalHost", true},
        {"localhost.:2359", true},
        {"stage-pc:2359", true},
        {"STAGE-PC.local", true},
        {"timer.venue.example:80", true},
        {"attacker.example:2359", false},
        {"127.0.0.1.attacker.example", false},
        {"localhost.attacker.example", false},
        {"stage-pc.attacker.example", false},
        {"127.1:2359", false},
        {"[::1]x:2359", false},
        {"[::1", false},
        {"[attacker.example]:2359", false},
        {"localhost:port", false},
        {"localhost:", false},
        {":2359", false},
        {"", false},
    };
    for (const auto& [host, allowed] : cases) {
        EXPECT_EQ(hosts.allows(host), allowed) << host;
    }
}

TEST(HostNamesOfList, SplitsAtCommasAndTrimsBlanks)
{
    // The text splits into four pieces, of which the empty one and the blank one are dropped.
    EXPECT_EQ(hostNamesOfList(" venue.example ,timer,, "), (std::vector<std::string>{"venue.example", "timer"}));
    EXPECT_TRUE(hostNamesOfList("").empty());
}

TEST(MachineHostNames, IncludeTheLocalForm)
{
    const auto names = marvolt::web::machineHostNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[1], names[0] + ".local");
}

}  // namespace
