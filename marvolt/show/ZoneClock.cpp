#include "marvolt/show/ZoneClock.hpp"

#include "marvolt/platform/SystemZone.hpp"

#include <date/tz.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <string>

namespace marvolt::show {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

/// A zone of the database by name; no exception crosses from the library.
const date::time_zone* lookUp(std::string_view name)
{
    const date::tzdb& db = date::get_tzdb();
    auto zone = std::lower_bound(db.zones.begin(), db.zones.end(), name,
                                 [](const date::time_zone& z, std::string_view n) { return z.name() < n; });
    if (zone != db.zones.end() && zone->name() == name) return &*zone;
    // The system's database lists its links as zones of their own.
    for (const date::time_zone& z : db.zones) {
        if (sameIgnoringCase(z.name(), name)) return &z;
    }
#if !USE_OS_TZDB
    // A database read from the source text (Windows) keeps its links apart.
    for (const date::time_zone_link& link : db.links) {
        if (sameIgnoringCase(link.name(), name)) return lookUp(link.target());
    }
#endif
    return nullptr;
}

/// Looked-up names, kept: the database does not change while the server runs. Used on the
/// event-loop thread only.
const date::time_zone* cachedZone(std::string_view name)
{
    static std::map<std::string, const date::time_zone*, std::less<>> known;
    auto found = known.find(name);
    if (found != known.end()) return found->second;
    const date::time_zone* zone = name.empty() ? nullptr : lookUp(name);
    if (known.size() < 256) known.emplace(std::string(name), zone);
    return zone;
}

const date::time_zone* machineZone()
{
    static const date::time_zone* zone = []() -> const date::time_zone* {
        try {
            return date::current_zone();
        } catch (const std::exception&) {
            const std::optional<std::string> name = platform::systemZoneName();
            const date::time_zone* named = name ? cachedZone(*name) : nullptr;
            return named != nullptr ? named : cachedZone("UTC");
        }
    }();
    return zone;
}

}  // namespace

bool isKnownZone(std::string_view name)
{
    return !name.empty() && cachedZone(name) != nullptr;
}

std::string serverZone()
{
    const date::time_zone* zone = machineZone();
    return zone != nullptr ? std::string(zone->name()) : std::string("UTC");
}

Millis wallClockMs(Millis instant, std::string_view zoneName)
{
    const date::time_zone* zone = cachedZone(zoneName);
    if (zone == nullptr) zone = machineZone();
    if (zone == nullptr) return instant;
    const double whole = std::floor(instant / 1000);
    const date::sys_seconds at{std::chrono::seconds(static_cast<long long>(whole))};
    return instant + static_cast<double>(zone->get_info(at).offset.count()) * 1000;
}

}  // namespace marvolt::show
