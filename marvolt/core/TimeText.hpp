#pragma once

#include "marvolt/core/UtcClock.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace marvolt::core {

/// True for an instant in the years 1 to 9999, the ones the written form can express.
bool isWritable(Instant instant);

/// The written form: YYYY-MM-DDTHH:MM:SS[.ffffff]+00:00 (no fraction at a whole second).
/// Throws std::out_of_range for an instant that is not isWritable().
std::string writeTimeText(Instant instant);

/// Reads a time text of the accepted form ("%Y-%m-%dT%H:%M:%S.%f%z"), giving the UTC instant;
/// empty for any text not of that form.
std::optional<Instant> parseTimeText(std::string_view text);

}  // namespace marvolt::core
