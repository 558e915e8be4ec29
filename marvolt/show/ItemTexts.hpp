#pragma once

#include <optional>
#include <string_view>

namespace marvolt::show {

/// A time of day as seconds after midnight: "9:05", "09:05:30" (or with dots), on a 12-hour
/// clock "9:05 PM", "9 am", "12:00 AM" (midnight). Empty for anything else, and for a text
/// longer than limits::kTimeTextCharacters.
std::optional<int> parseStart(std::string_view text);

/// A duration text as minutes: a number ("45", "7,5"), h:mm[:ss] ("1:30", "1:30 h"), or
/// numbers with their units, largest first ("15 min", "1 h 30 min", "90 s"). Empty for
/// anything else, and for a text longer than limits::kTimeTextCharacters; a negative number
/// reads as one.
std::optional<double> parseDuration(std::string_view text);

}  // namespace marvolt::show
