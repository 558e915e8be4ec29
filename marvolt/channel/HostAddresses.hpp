#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ifaddrs;
struct sockaddr;

namespace marvolt::channel {

/// The computer's IPv4 addresses in listing order, without exactly "127.0.0.1".
std::vector<std::string> getMyIpAddress();

/// The same selection applied to an interface listing (POSIX builds; for tests).
std::vector<std::string> ipv4AddressesOf(const ifaddrs* listing);

/// The selection for one address of an interface listing (null for none): its text if it is
/// an IPv4 address other than exactly "127.0.0.1".
std::optional<std::string> shownHostAddress(const sockaddr* address);

using HostAddressReader = std::function<std::vector<std::string>()>;

/// A reader that calls read at most once per maxAge and gives the last listing in between,
/// so that a crowd of displays registering at once costs one listing, not one each. A read
/// that throws is not kept.
HostAddressReader recentHostAddresses(HostAddressReader read, std::chrono::steady_clock::duration maxAge);

}  // namespace marvolt::channel
