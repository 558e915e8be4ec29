/*
 * Converts between time texts and milliseconds since 1970 in UTC. parseInstant reads the fields
 * from left to right, checks their ranges once the whole text has matched, and then subtracts the
 * zone from utcMillis; instantText goes the other way and always writes UTC. isValidDay and
 * utcMillis both move the years 0 to 99 into the 1900s and must go on doing so together, or a day
 * could be checked in one year and computed in another.
 */
#include "marvolt/show/TimeTexts.hpp"

#include "marvolt/core/TextReader.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/show/Numbers.hpp"

#include <date/date.h>

#include <cmath>
#include <cstdio>

namespace marvolt::show {

namespace {

bool isValidDay(int year, int month, int day)
{
    if (month < 1 || month > 12 || day < 1) return false;
    // This decides leap days: year 0 is checked as 1900, which has no 29 February.
    if (year >= 0 && year <= 99) year += 1900;
    return date::year_month_day(date::year(year), date::month(static_cast<unsigned>(month)),
                                date::day(static_cast<unsigned>(day)))
        .ok();
}

/// Reads the zone of an instant text: "Z", or a sign and HH[[:]MM[[:]SS[.f{1,6}]]].
bool readZone(core::TextReader& reader)
{
    if (reader.take('Z')) return true;
    if (!reader.takeAny("+-") || !reader.digits(2, 2)) return false;
    // Runs at most twice, for minutes and then seconds, and the colon is optional each time:
    // "+05", "+0530" and "+05:30:15.25" all match.
    for (int part = 0; part < 2 && (reader.peek(':') || reader.peekDigit()); ++part) {
        reader.take(':');
        if (!reader.digits(2, 2)) return false;
        // A fraction is allowed only after the seconds, which are the second part.
        if (part == 1 && reader.take('.') && !reader.digits(1, 6)) return false;
    }
    return true;
}

/// The zone part of an instant text in milliseconds east of UTC.
double zoneMillis(std::string_view zone)
{
    if (zone == "Z") return 0;
    // Relies on readZone having accepted the text: a sign and two digits are taken as given.
    const double sign = zone[0] == '-' ? -1 : 1;
    std::string digits;
    for (char c : zone.substr(1)) {
        if (c != ':') digits.push_back(c);
    }
    // With the colons gone the positions are fixed: "+05:30" becomes "0530", so 5 hours and 30
    // minutes, or 19800000 ms.
    const double hours = std::stod(digits.substr(0, 2));
    const double minutes = digits.size() > 2 ? std::stod(digits.substr(2, 2)) : 0;
    // Takes everything from the fifth character on, so a fraction such as "15.25" stays with the
    // seconds.
    const double seconds = digits.size() > 4 ? std::stod(digits.substr(4)) : 0;
    return sign * ((hours * 60 + minutes) * 60 + seconds) * 1000;
}

}  // namespace

Millis utcMillis(int year, int month, int day, int hour, int minute, int second)
{
    if (year >= 0 && year <= 99) year += 1900;
    const date::sys_days days =
        date::year(year) / date::month(static_cast<unsigned>(month)) / date::day(static_cast<unsigned>(day));
    const double dayNumber = static_cast<double>(days.time_since_epoch().count());
    return dayNumber * kDayMs + ((hour * 60.0 + minute) * 60.0 + second) * 1000.0;
}

std::optional<Millis> parseInstant(std::string_view text)
{
    // The limit applies to the text as given, with any blanks around it.
    if (text.size() > limits::kTimeTextCharacters) return std::nullopt;
    const std::string_view whole = trimmed(text);
    core::TextReader reader(whole);
    const std::optional<int> year = reader.digits(4, 4);
    if (!year || !reader.take('-')) return std::nullopt;
    const std::optional<int> month = reader.digits(1, 2);
    if (!month || !reader.take('-')) return std::nullopt;
    const std::optional<int> day = reader.digits(1, 2);
    if (!day || !reader.takeAny("Tt ")) return std::nullopt;
    const std::optional<int> hour = reader.digits(1, 2);
    if (!hour || !reader.take(':')) return std::nullopt;
    const std::optional<int> minute = reader.digits(1, 2);
    if (!minute || !reader.take(':')) return std::nullopt;
    const std::optional<int> second = reader.digits(1, 2);
    if (!second) return std::nullopt;
    int micros = 0;
    if (reader.take('.')) {
        // Up to nine digits; the first six count.
        const std::optional<int> nanos = reader.fraction(9);
        if (!nanos) return std::nullopt;
        // Integer division cuts off the last three digits without rounding: 123456789 becomes
        // 123456, which adds 123.456 ms below.
        micros = *nanos / 1000;
    }
    const std::size_t zoneStart = reader.position();
    // The zone is required, and nothing may follow it. zoneStart counts within whole, so the zone
    // must be cut from that same view.
    if (!readZone(reader) || !reader.atEnd()) return std::nullopt;
    // The reader checks only the number of digits, so hour 24 and second 60 are refused here.
    if (*hour > 23 || *minute > 59 || *second > 59 || !isValidDay(*year, *month, *day)) return std::nullopt;
    // East of UTC is positive, so the zone is subtracted: 12:00 at +02:00 is 10:00 UTC.
    return utcMillis(*year, *month, *day, *hour, *minute, *second) + micros / 1000.0 -
           zoneMillis(whole.substr(zoneStart));
}

std::string instantText(Millis instant)
{
    using namespace std::chrono;
    const auto whole = static_cast<long long>(roundHalfUp(instant));
    const sys_time<milliseconds> time{milliseconds(whole)};
    // Rounds down, not towards zero, so the time of day is never negative: -1 ms gives
    // 1969-12-31T23:59:59.999Z.
    const sys_days days = floor<date::days>(time);
    const date::year_month_day ymd(days);
    const date::hh_mm_ss<milliseconds> clock(time - days);
    const int year = static_cast<int>(ymd.year());
    char text[48];
    // Years outside 0 to 9999 get a sign and six digits. The minus stands in the format, so the
    // year is passed without its sign.
    const char* yearFormat = year >= 0 && year <= 9999 ? "%04d" : (year < 0 ? "-%06d" : "+%06d");
    int at = std::snprintf(text, sizeof text, yearFormat, year < 0 ? -year : year);
    std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

bool isDateText(std::string_view text)
{
    // The length comes first, since the fixed positions read below exist only in a text of 10
    // characters.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const int year = std::stoi(std::string(text.substr(0, 4)));
    const int month = std::stoi(std::string(text.substr(5, 2)));
    const int day = std::stoi(std::string(text.substr(8, 2)));
    // The page's check gives the years 0 to 99 a century, and then they no longer match.
    return year > 99 && isValidDay(year, month, day);
}

}  // namespace marvolt::show
