#include "marvolt/channel/HostAddresses.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace marvolt::channel {

std::vector<std::string> ipv4AddressesOf(const ifaddrs* listing)
{
    std::vector<std::string> addresses;
    for (const ifaddrs* entry = listing; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) {
            continue;
        }
        if (std::string_view(text) != "127.0.0.1") {
            addresses.emplace_back(text);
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
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(listing, freeifaddrs);
    return ipv4AddressesOf(listing);
}

}  // namespace marvolt::channel
