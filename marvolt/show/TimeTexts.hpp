#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marvolt::show {

/// Milliseconds since 1970 in UTC, with fractions as the page keeps them.
using Millis = double;

/// Milliseconds in a day.
inline constexpr double kDayMs = 86400000.0;

/// The page's Date.UTC for a valid calendar day (years 0 to 99 mean 1900 to 1999).
Millis utcMillis(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

/// Reads an ISO 8601 instant with a zone ("...Z", "...+01:00") as the page reads the time
/// texts of the running state; empty for anything else.
std::optional<Millis> parseInstant(std::string_view text);

/// The instant rounded to the millisecond, as "2026-12-15T09:12:00.000Z".
std::string instantText(Millis instant);

/// "YYYY-MM-DD" that names a day of the calendar.
bool isDateText(std::string_view text);

}  // namespace marvolt::show
