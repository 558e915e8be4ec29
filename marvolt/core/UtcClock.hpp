#pragma once

#include <chrono>

namespace marvolt::core {

/// An instant in UTC with microsecond resolution.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

/// The server's own UTC wall clock; injectable so that tests need no sleeping.
class UtcClock {
public:
    virtual ~UtcClock() = default;
    /// The present instant, to the microsecond.
    virtual Instant now() const = 0;
};

/// The system's real-time clock.
class SystemUtcClock final : public UtcClock {
public:
    Instant now() const override;
};

}  // namespace marvolt::core
