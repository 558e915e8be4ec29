/*
 * Tests how IPv4 addresses are picked from an interface listing, first on lists built in memory
 * and then on the real interfaces of the computer running the test. A last test covers
 * recentHostAddresses, which wraps a reader and reuses its result for a given period. The
 * in-memory listing owns its entries and addresses, so a pointer from head() is valid as long as
 * the Listing lives.
 */
#include "marvolt/channel/HostAddresses.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>

namespace marvolt::channel {
namespace {

/// Builds an interface listing in memory, in the order entries are added.
class Listing {
public:
    void addIpv4(const char* name, const char* address)
    {
        sockaddr_in& in = v4_.emplace_back();
        in.sin_family = AF_INET;
        inet_pton(AF_INET, address, &in.sin_addr);
        add(name, reinterpret_cast<sockaddr*>(&in));
    }
    void addIpv6(const char* name, const char* address)
    {
        sockaddr_in6& in6 = v6_.emplace_back();
        in6.sin6_family = AF_INET6;
        inet_pton(AF_INET6, address, &in6.sin6_addr);
        add(name, reinterpret_cast<sockaddr*>(&in6));
    }
    void addLinkLayer(const char* name)
    {
        sockaddr& link = other_.emplace_back();
        link.sa_family = AF_PACKET;
        add(name, &link);
    }
    void addWithoutAddress(const char* name) { add(name, nullptr); }

    // An empty listing gives null, the end mark of an ifaddrs chain.
    const ifaddrs* head() const { return entries_.empty() ? nullptr : &entries_.front(); }

private:
    void add(const char* name, sockaddr* address)
    {
        // The new entry starts zeroed, so its ifa_next is null and it ends the chain until another
        // one is added.
        ifaddrs& entry = entries_.emplace_back();
        // ifa_name is a plain char pointer and the text is not copied, so the name must outlive
        // the listing. String literals do.
        entry.ifa_name = const_cast<char*>(name);
        entry.ifa_addr = address;
        if (entries_.size() > 1) {
            entries_[entries_.size() - 2].ifa_next = &entry;
        }
    }

    // deques keep their elements in place as they grow
    std::deque<ifaddrs> entries_;
    std::deque<sockaddr_in> v4_;
    std::deque<sockaddr_in6> v6_;
    std::deque<sockaddr> other_;
};

TEST(HostAddresses, KeepsIpv4InListingOrderWithoutExactlyLoopback)
{
    Listing listing;
    listing.addLinkLayer("lo");
    listing.addLinkLayer("eth0");
    listing.addWithoutAddress("tun0");
    listing.addIpv4("lo", "127.0.0.1");
    listing.addIpv4("lo", "127.0.1.1");
    listing.addIpv4("eth0", "192.168.1.20");
    listing.addIpv4("eth0", "192.168.1.21");
    listing.addIpv4("wlan0", "10.0.0.3");
    listing.addIpv4("br0", "192.168.1.20");
    listing.addIpv6("lo", "::1");
    listing.addIpv6("eth0", "fe80::1");

    EXPECT_EQ(ipv4AddressesOf(listing.head()),
              (std::vector<std::string>{"127.0.1.1", "192.168.1.20", "192.168.1.21", "10.0.0.3", "192.168.1.20"}));
}

TEST(HostAddresses, LoopbackAloneGivesAnEmptyList)
{
    Listing listing;
    listing.addIpv4("lo", "127.0.0.1");
    listing.addIpv6("lo", "::1");
    EXPECT_TRUE(ipv4AddressesOf(listing.head()).empty());
    EXPECT_TRUE(ipv4AddressesOf(nullptr).empty());
}

// The addresses depend on the computer, so the test checks what must hold for each of them and
// also passes on an empty list.
TEST(HostAddresses, ThisComputersListHasNoPlainLoopback)
{
    const std::vector<std::string> addresses = getMyIpAddress();
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), "127.0.0.1"), 0);
    for (const std::string& address : addresses) {
        in_addr parsed{};
        EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    }
}

// Read 1 throws and nothing is kept, so the next call reads again and gets 10.0.0.2. The call
// after that falls within the hour and returns the same list, leaving the count at 2.
TEST(HostAddresses, RecentReaderReadsOncePerPeriodAndKeepsNoFailure)
{
    int reads = 0;
    bool failing = false;
    const HostAddressReader read = [&] {
        ++reads;
        if (failing) {
            throw std::runtime_error("no listing");
        }
        return std::vector<std::string>{"10.0.0." + std::to_string(reads)};
    };

    const HostAddressReader kept = recentHostAddresses(read, std::chrono::hours{1});
    failing = true;
    EXPECT_THROW(kept(), std::runtime_error);
    failing = false;
    EXPECT_EQ(kept(), std::vector<std::string>{"10.0.0.2"});
    EXPECT_EQ(kept(), std::vector<std::string>{"10.0.0.2"});
    EXPECT_EQ(reads, 2);

    // With a period of zero no result is reused, so both calls read and the last number goes on to
    // 3 and 4.
    const HostAddressReader fresh = recentHostAddresses(read, std::chrono::seconds{0});
    EXPECT_EQ(fresh(), std::vector<std::string>{"10.0.0.3"});
    EXPECT_EQ(fresh(), std::vector<std::string>{"10.0.0.4"});
}

}  // namespace
}  // namespace marvolt::channel
