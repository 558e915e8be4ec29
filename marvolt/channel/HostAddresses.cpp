#include "marvolt/channel/HostAddresses.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace marvolt::channel {

HostAddressReader recentHostAddresses(HostAddressReader read, std::chrono::steady_clock::duration maxAge)
{
    using Clock = std::chrono::steady_clock;
    struct Kept {
        std::optional<Clock::time_point> readAt;
        std::vector<std::string> addresses;
    };
    auto kept = std::make_shared<Kept>();
    return [read = std::move(read), maxAge, kept] {
        const Clock::time_point now = Clock::now();
        if (!kept->readAt || now - *kept->readAt >= maxAge) {
            kept->addresses = read();
            kept->readAt = now;
        }
        return kept->addresses;
    };
}

}  // namespace marvolt::channel
