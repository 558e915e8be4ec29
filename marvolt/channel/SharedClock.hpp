#pragma once

#include "marvolt/registry/UtcClock.hpp"

#include <cstdint>

namespace marvolt::settings {
class Config;
}

namespace marvolt::channel {

using registry::Instant;

/// The shared time: the clock's reading plus the `timeOffset` setting in milliseconds.
/// Throws std::domain_error when the offset is not a finite number or leaves the years 1..9999.
Instant getCurrentTime(const settings::Config& config, const registry::UtcClock& clock);

/// The new `timeOffset` for a difference of given instant minus clock reading, in the
/// double-precision steps of the protocol: micros / 1e6, times 1000, rounded half to even.
double offsetMillisFromDifference(std::int64_t micros);

}  // namespace marvolt::channel
