/*
 * Keeps the times of recent wrong keys by address, oldest first, and refuses an address while
 * limit_ of them lie within the window. No timer runs: old times go when an address is asked
 * about, noted, or when room is needed. Asking records nothing; a wrong key counts once noteWrong
 * is called.
 */
#include "marvolt/access/WrongKeyLimiter.hpp"

#include <algorithm>

namespace marvolt::access {

// At least one address, since makeRoom would otherwise go on to look for an entry in an empty map.
WrongKeyLimiter::WrongKeyLimiter(std::size_t limit, Clock::duration window, std::size_t addresses)
    : limit_(limit), window_(window), addresses_(std::max<std::size_t>(addresses, 1))
{}

void WrongKeyLimiter::expire(std::deque<Clock::time_point>& times, Clock::time_point now) const
{
    while (!times.empty() && now - times.front() >= window_) times.pop_front();
}

bool WrongKeyLimiter::allows(std::string_view address, Clock::time_point now)
{
    const auto found = recent_.find(std::string(address));
    if (found == recent_.end()) return limit_ > 0;
    expire(found->second, now);
    if (found->second.empty()) {
        recent_.erase(found);
        return limit_ > 0;
    }
    return found->second.size() < limit_;
}

WrongKeyLimiter::Clock::duration WrongKeyLimiter::waitFor(std::string_view address, Clock::time_point now)
{
    if (allows(address, now)) return Clock::duration::zero();
    const auto found = recent_.find(std::string(address));
    // Reached with a limit of 0, where no wrong key gives a time to count from.
    if (found == recent_.end() || found->second.empty()) return window_;
    // Past the limit, the next check comes once the oldest wrong key is window_ old.
    return found->second.front() + window_ - now;
}

void WrongKeyLimiter::noteWrong(std::string_view address, Clock::time_point now)
{
    auto found = recent_.find(std::string(address));
    if (found == recent_.end()) {
        // Room is made before the address is added, so the newcomer cannot be the one forgotten.
        makeRoom(now);
        found = recent_.emplace(std::string(address), std::deque<Clock::time_point>{}).first;
    }
    std::deque<Clock::time_point>& times = found->second;
    expire(times, now);
    times.push_back(now);
    while (times.size() > limit_ && !times.empty()) times.pop_front();
}

void WrongKeyLimiter::makeRoom(Clock::time_point now)
{
    if (recent_.size() < addresses_) return;
    // This pass also removes empty lists, so back() below has an element to read.
    for (auto it = recent_.begin(); it != recent_.end();) {
        expire(it->second, now);
        it = it->second.empty() ? recent_.erase(it) : std::next(it);
    }
    while (recent_.size() >= addresses_) {
        const auto quietest = std::min_element(recent_.begin(), recent_.end(), [](const auto& a, const auto& b) {
            return a.second.back() < b.second.back();
        });
        recent_.erase(quietest);
    }
}

}  // namespace marvolt::access
