/*
 * Reads the system clock and rounds it down to whole microseconds.
 */
#include "marvolt/core/UtcClock.hpp"

namespace marvolt::core {

Instant SystemUtcClock::now() const
{
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

}  // namespace marvolt::core
