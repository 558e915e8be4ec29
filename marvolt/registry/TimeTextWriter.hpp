#pragma once

#include "marvolt/registry/UtcClock.hpp"

#include <string>

namespace marvolt::registry {

/// The written form: YYYY-MM-DDTHH:MM:SS[.ffffff]+00:00 (no fraction at a whole second).
/// Throws std::out_of_range for an instant outside the years 1 to 9999.
std::string writeTimeText(Instant instant);

}  // namespace marvolt::registry
