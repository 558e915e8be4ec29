/*
 * Reads the system clock in whole microseconds, rounding down, also before 1970.
 */
#include "marvolt/registry/UtcClock.hpp"

namespace marvolt::registry {

Instant SystemUtcClock::now() const
{
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

}  // namespace marvolt::registry
