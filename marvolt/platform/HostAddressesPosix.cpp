/*
 * Walks the system's linked list of interface addresses and keeps, in the system's order, the text
 * of those that shownHostAddress accepts.
 */
#include "marvolt/channel/HostAddresses.hpp"

#include <ifaddrs.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

namespace marvolt::channel {

std::vector<std::string> ipv4AddressesOf(const ifaddrs* listing)
{
    std::vector<std::string> addresses;
    for (const ifaddrs* entry = listing; entry != nullptr; entry = entry->ifa_next) {
        if (std::optional<std::string> address = shownHostAddress(entry->ifa_addr)) {
            addresses.push_back(std::move(*address));
        }
    }
    return addresses;
}

std::vector<std::string> getMyIpAddress()
{
    ifaddrs* listing = nullptr;
    if (getifaddrs(&listing) != 0) {
        throw std::system_error(errno, std::generic_category(), "getifaddrs");
    }
    // Takes over the list only once getifaddrs has succeeded, and frees it even when building the
    // result throws.
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(listing, freeifaddrs);
    return ipv4AddressesOf(listing);
}

}  // namespace marvolt::channel
