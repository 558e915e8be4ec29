/*
 * Selects the addresses worth showing and wraps a reader so that its last listing is reused until
 * it reaches maxAge.
 */
#include "marvolt/channel/HostAddresses.hpp"

// Both systems' listings hold the same socket addresses; only their headers differ.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <memory>
#include <string_view>
#include <utility>

namespace marvolt::channel {

std::optional<std::string> shownHostAddress(const sockaddr* address)
{
    if (address == nullptr || address->sa_family != AF_INET) {
        return std::nullopt;
    }
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text) == nullptr ||
        std::string_view(text) == "127.0.0.1") {
        return std::nullopt;
    }
    return text;
}

HostAddressReader recentHostAddresses(HostAddressReader read, std::chrono::steady_clock::duration maxAge)
{
    using Clock = std::chrono::steady_clock;
    struct Kept {
        std::optional<Clock::time_point> readAt;
        std::vector<std::string> addresses;
    };
    // Copies of a std::function copy its target; through the shared pointer they all still use one
    // listing.
    auto kept = std::make_shared<Kept>();
    return [read = std::move(read), maxAge, kept] {
        const Clock::time_point now = Clock::now();
        // A maxAge of zero reads on every call.
        if (!kept->readAt || now - *kept->readAt >= maxAge) {
            kept->addresses = read();
            // Set after the read, so when read throws, the old time stays and the next call tries
            // again.
            kept->readAt = now;
        }
        return kept->addresses;
    };
}

}  // namespace marvolt::channel
