#pragma once

#include "marvolt/registry/TimeTextWriter.hpp"
#include "marvolt/registry/UtcClock.hpp"

#include <optional>
#include <string_view>

namespace marvolt::channel {

using registry::Instant;

/// The written form: YYYY-MM-DDTHH:MM:SS[.ffffff]+00:00 (no fraction at a whole second).
/// Throws std::out_of_range for an instant outside the years 1 to 9999. The registry writes
/// the same form for a record's disconnection, so the one implementation lives there.
using registry::writeTimeText;
using registry::isWritable;

/// Reads a time text of the accepted form ("%Y-%m-%dT%H:%M:%S.%f%z"), giving the UTC instant;
/// empty for any text not of that form.
std::optional<Instant> parseTimeText(std::string_view text);

}  // namespace marvolt::channel
