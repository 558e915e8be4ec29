#pragma once

#include "marvolt/registry/UtcClock.hpp"

#include <string>

namespace marvolt::registry {

/// True for an instant in the years 1 to 9999, the ones the written form can express.
bool isWritable(Instant instant);

/// The written form: YYYY-MM-DDTHH:MM:SS[.ffffff]+00:00 (no fraction at a whole second).
/// Throws std::out_of_range for an instant that is not isWritable().
std::string writeTimeText(Instant instant);

}  // namespace marvolt::registry
