/*
 * Refills without a timer: take first credits the time passed since the last credit.
 */
#include "marvolt/channel/BroadcastBudget.hpp"

#include <algorithm>

namespace marvolt::channel {

BroadcastBudget::BroadcastBudget(double perSecond, double burst, double start, Clock::time_point now)
    : perSecond_(perSecond), burst_(burst), tokens_(std::min(start, burst)), last_(now)
{}

bool BroadcastBudget::take(Clock::time_point now)
{
    if (now > last_) {
        const double seconds = std::chrono::duration<double>(now - last_).count();
        // With perSecond 2 and burst 5, 4 tokens become 5 after 1.5 seconds, not 7.
        tokens_ = std::min(burst_, tokens_ + seconds * perSecond_);
        last_ = now;
    }
    if (tokens_ < 1) {
        return false;
    }
    tokens_ -= 1;
    return true;
}

}  // namespace marvolt::channel
