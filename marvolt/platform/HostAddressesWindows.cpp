/*
 * Asks Windows for the IPv4 addresses of its network adapters and returns the text of those that
 * shownHostAddress accepts, adapter by adapter.
 */
#include "marvolt/channel/HostAddresses.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <system_error>
#include <utility>

namespace marvolt::channel {

std::vector<std::string> getMyIpAddress()
{
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // The size the listing needs can grow between two calls: ask again with the new size.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The starting value of result lets the first pass run. If 20000 bytes are needed, the first
    // call fails with 16384 and sets size to 20000, which the second pass allocates.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(AF_INET, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
                                      &size);
    }
    // No matching address is an empty answer, not an error. A fourth overflow in a row throws
    // below.
    if (result == ERROR_NO_DATA) {
        return {};
    }
    if (result != NO_ERROR) {
        throw std::system_error(static_cast<int>(result), std::system_category(), "GetAdaptersAddresses");
    }
    std::vector<std::string> addresses;
    // The entries and their links point into buffer, which must stay unchanged during the walk.
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        for (const IP_ADAPTER_UNICAST_ADDRESS* entry = adapter->FirstUnicastAddress; entry != nullptr;
             entry = entry->Next) {
            if (std::optional<std::string> address = shownHostAddress(entry->Address.lpSockaddr)) {
                addresses.push_back(std::move(*address));
            }
        }
    }
    return addresses;
}

}  // namespace marvolt::channel
