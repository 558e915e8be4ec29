#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace marvolt::access {

/// Slows down guessing: remembers the recent wrong keys of each address and says when an
/// address has presented too many of them to have another one checked. Used on the
/// event-loop thread only.
class WrongKeyLimiter {
public:
    using Clock = std::chrono::steady_clock;

    /// At most limit wrong keys per address within window; remembers at most addresses
    /// addresses (then the one quiet longest is forgotten).
    WrongKeyLimiter(std::size_t limit, Clock::duration window, std::size_t addresses);

    /// Whether a key from address may be checked at now.
    bool allows(std::string_view address, Clock::time_point now);
    /// Counts a wrong key from address at now.
    void noteWrong(std::string_view address, Clock::time_point now);
    /// How long from now until a key from address may be checked again (zero: at once).
    Clock::duration waitFor(std::string_view address, Clock::time_point now);
    /// The addresses remembered.
    std::size_t size() const { return recent_.size(); }

private:
    /// Forgets the wrong keys of times older than the window.
    void expire(std::deque<Clock::time_point>& times, Clock::time_point now) const;
    void makeRoom(Clock::time_point now);

    std::size_t limit_;
    Clock::duration window_;
    std::size_t addresses_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> recent_;
};

}  // namespace marvolt::access
