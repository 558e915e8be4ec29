#pragma once

#include <chrono>

namespace marvolt::channel {

/// A token bucket for the events of one connection that go to every display: perSecond
/// tokens come back each second, up to burst; each such event takes one.
class BroadcastBudget {
public:
    using Clock = std::chrono::steady_clock;

    /// A bucket holding start tokens at now.
    BroadcastBudget(double perSecond, double burst, double start, Clock::time_point now);

    /// Takes a token at now; false (and nothing taken) when the bucket is empty.
    bool take(Clock::time_point now);

private:
    double perSecond_;
    double burst_;
    double tokens_;
    Clock::time_point last_;
};

}  // namespace marvolt::channel
