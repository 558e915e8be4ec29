/*
 * Converts between calendar texts and milliseconds since 1970 in UTC. Reading goes through a
 * pattern for the shape, then range and calendar checks, and only then arithmetic, because
 * utcMillis does not check its day. Writing rounds to the millisecond first and splits the result
 * into day and time of day.
 */
#include "marvolt/show/TimeTexts.hpp"

#include "marvolt/show/Numbers.hpp"

#include <date/date.h>

#include <cmath>
#include <cstdio>
#include <regex>

namespace marvolt::show {

namespace {

const std::regex& instantPattern()
{
    // Compiled once and reused. The zone is required, so a text without one does not match.
    static const std::regex pattern(
        R"(^(\d{4})-(\d{1,2})-(\d{1,2})[Tt ](\d{1,2}):(\d{1,2}):(\d{1,2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}(?::?\d{2}(?::?\d{2}(?:\.\d{1,6})?)?)?)$)");
    return pattern;
}

bool isValidDay(int year, int month, int day)
{
    if (month < 1 || month > 12 || day < 1) return false;
    // Moves the year the same way as utcMillis, so the day checked is the day computed: 29
    // February of year 0 is refused because 1900 had no leap day.
    if (year >= 0 && year <= 99) year += 1900;
    return date::year_month_day(date::year(year), date::month(static_cast<unsigned>(month)),
                                date::day(static_cast<unsigned>(day)))
        .ok();
}

/// The zone part of an instant text in milliseconds east of UTC.
double zoneMillis(const std::string& zone)
{
    if (zone == "Z") return 0;
    // The sign covers the whole offset, minutes included: "-01:30" is -5400000.
    const double sign = zone[0] == '-' ? -1 : 1;
    std::string digits;
    // Without colons "+05:30" and "+0530" are both "0530" and can be cut at fixed places.
    for (char c : zone.substr(1)) {
        if (c != ':') digits.push_back(c);
    }
    const double hours = std::stod(digits.substr(0, 2));
    const double minutes = digits.size() > 2 ? std::stod(digits.substr(2, 2)) : 0;
    // Takes the rest of the text, so a fraction of a second is included.
    const double seconds = digits.size() > 4 ? std::stod(digits.substr(4)) : 0;
    return sign * ((hours * 60 + minutes) * 60 + seconds) * 1000;
}

}  // namespace

Millis utcMillis(int year, int month, int day, int hour, int minute, int second)
{
    if (year >= 0 && year <= 99) year += 1900;
    const date::sys_days days =
        date::year(year) / date::month(static_cast<unsigned>(month)) / date::day(static_cast<unsigned>(day));
    // Days since 1970, negative for earlier dates.
    const double dayNumber = static_cast<double>(days.time_since_epoch().count());
    return dayNumber * kDayMs + ((hour * 60.0 + minute) * 60.0 + second) * 1000.0;
}

std::optional<Millis> parseInstant(std::string_view text)
{
    const std::string whole(trimmed(text));
    std::smatch m;
    if (!std::regex_match(whole, m, instantPattern())) return std::nullopt;
    const int year = std::stoi(m[1]);
    const int month = std::stoi(m[2]);
    const int day = std::stoi(m[3]);
    const int hour = std::stoi(m[4]);
    const int minute = std::stoi(m[5]);
    const int second = std::stoi(m[6]);
    // The pattern allows any two digits, so hour 24 and second 60 are refused here. The day is
    // checked before utcMillis relies on it.
    if (hour > 23 || minute > 59 || second > 59 || !isValidDay(year, month, day)) return std::nullopt;
    std::string fraction = m[7].matched ? m[7].str() : std::string();
    // Pads or cuts to six digits, so the number is in microseconds: "5" becomes 500000, or 500 ms,
    // and digits beyond the sixth are dropped.
    fraction.resize(6, '0');
    const double micros = std::stod(fraction);
    // The offset is subtracted to reach UTC: 10:12 at +01:00 is 09:12 in UTC.
    return utcMillis(year, month, day, hour, minute, second) + micros / 1000 - zoneMillis(m[8].str());
}

std::string instantText(Millis instant)
{
    using namespace std::chrono;
    // Rounded before the split, so that a carry reaches every part: 999.6 ms becomes the next full
    // second.
    const auto whole = static_cast<long long>(roundHalfUp(instant));
    const sys_time<milliseconds> time{milliseconds(whole)};
    // Rounds towards the earlier day, which keeps the time of day from going negative before 1970:
    // -1 ms is 23:59:59.999 on 1969-12-31.
    const sys_days days = floor<date::days>(time);
    const date::year_month_day ymd(days);
    const date::hh_mm_ss<milliseconds> clock(time - days);
    const int year = static_cast<int>(ymd.year());
    char text[48];
    // Years outside 0 to 9999 get a sign and six digits. The minus sign is in the format, so the
    // year is passed without its own.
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
    // The length and dashes are checked first, because the fixed positions below depend on them.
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
