#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace marvolt::access {

/// The codes of operator links: a link carries a code in place of the key, and the code stops
/// counting after a while, so that a link left in a browser's history opens nothing later.
/// A code may open several pages while it counts. Kept in memory, as digests. Used on the
/// event-loop thread only.
class LinkCodes {
public:
    using Clock = std::chrono::steady_clock;

    /// Codes that count for life after they are made; at most most at once.
    LinkCodes(Clock::duration life, std::size_t most);

    /// A new code; past most codes the oldest stops counting.
    std::string make(Clock::time_point now);
    /// Whether code counts at now.
    bool accepts(std::string_view code, Clock::time_point now);
    /// Every code stops counting.
    void clear() { codes_.clear(); }
    /// How long a code counts.
    Clock::duration life() const { return life_; }

private:
    struct Code {
        std::string digest;
        Clock::time_point ends;
    };
    void expire(Clock::time_point now);

    Clock::duration life_;
    std::size_t most_;
    std::deque<Code> codes_;  // oldest first
};

}  // namespace marvolt::access
