#pragma once

#include <string>
#include <vector>

struct ifaddrs;

namespace marvolt::channel {

/// The computer's IPv4 addresses in listing order, without exactly "127.0.0.1".
std::vector<std::string> get_my_ipaddress();

/// The same selection applied to an interface listing (for tests).
std::vector<std::string> ipv4AddressesOf(const ifaddrs* listing);

}  // namespace marvolt::channel
