#pragma once

#include "marvolt/core/UtcClock.hpp"

#include <cstdint>
#include <string>

namespace marvolt::settings {
class Config;
}

namespace marvolt::channel {

using core::Instant;

/// The shared time: the clock's reading plus the `timeOffset` setting in milliseconds. An
/// offset that is not a finite number, or that carries the time outside the years 1 to 9999,
/// is not applied (the setting stays as it is): the displays then keep the server's own time
/// instead of losing the channel.
Instant getCurrentTime(const settings::Config& config, const core::UtcClock& clock);

/// The shared time now in milliseconds since the epoch, as the displays count it.
double sharedNowMs(const settings::Config& config, const core::UtcClock& clock);
/// The same to the whole second below: the moment an action takes (the displays tick on it).
double sharedSecondMs(const settings::Config& config, const core::UtcClock& clock);

/// An instant as milliseconds since the epoch with the microseconds as three decimals, as a
/// JSON number: "1765000000123.456", "-0.001".
std::string epochMillisText(Instant instant);

/// The new `timeOffset` for a difference of given instant minus clock reading, in the
/// double-precision steps of the protocol: micros / 1e6, times 1000, rounded half to even.
double offsetMillisFromDifference(std::int64_t micros);

}  // namespace marvolt::channel
