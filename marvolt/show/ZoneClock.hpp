#pragma once

#include "marvolt/show/TimeTexts.hpp"

#include <string>
#include <string_view>

namespace marvolt::show {

/// True when the time-zone database knows the IANA zone name (exactly, else ignoring case).
bool isKnownZone(std::string_view name);

/// The zone of this machine, as an IANA name ("UTC" when it cannot be told).
std::string serverZone();

/// The wall-clock reading of the zone at the instant, on a UTC-like axis, as the page reads
/// it: the zone's offset at the instant's whole second. An unknown or empty name reads this
/// machine's zone, as a page reads its device's.
Millis wallClockMs(Millis instant, std::string_view zoneName);

}  // namespace marvolt::show
