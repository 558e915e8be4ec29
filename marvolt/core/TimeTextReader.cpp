/*
 * Turns a time text into a UTC instant in one pass from left to right, and gives up at the first
 * part that does not fit. parseTimeText() reads the date and the clock face, readZone() reads the
 * offset at the end, and the instant is the face less that offset. Both move the same reader, so
 * the order of the reads is the order of the text.
 */
#include "marvolt/core/TimeText.hpp"

#include "marvolt/core/TextReader.hpp"

#include <chrono>
#include <cstdint>

namespace marvolt::core {

namespace {

using namespace std::chrono;

/// The zone: "Z", or a sign with HHMM[SS[.ffffff]] or HH:MM[:SS[.ffffff]], under 24 hours.
/// Gives how far the clock face is ahead of UTC, in microseconds.
std::optional<std::int64_t> readZone(TextReader& reader)
{
    if (reader.take('Z')) {
        return 0;
    }
    int sign = 1;
    if (reader.take('-')) {
        sign = -1;
    } else if (!reader.take('+')) {
        return std::nullopt;
    }
    // Two digits allow up to 99 here; the check on the total below is what keeps the hours under
    // 24.
    const std::optional<int> zoneHours = reader.digits(2, 2);
    if (!zoneHours) {
        return std::nullopt;
    }
    // Remembered so that the two styles cannot mix: after +05:30 seconds need another colon, and
    // after +0530 they must not have one.
    const bool colons = reader.take(':');
    const std::optional<int> zoneMinutes = reader.digits(2, 2);
    if (!zoneMinutes || *zoneMinutes > 59) {
        return std::nullopt;
    }
    int zoneSeconds = 0;
    int micros = 0;
    // Whatever follows the minutes must be seconds, so stray text after +05:30 is refused here.
    if (!reader.atEnd()) {
        if (colons && !reader.take(':')) {
            return std::nullopt;
        }
        const std::optional<int> secondDigits = reader.digits(2, 2);
        if (!secondDigits || *secondDigits > 59) {
            return std::nullopt;
        }
        zoneSeconds = *secondDigits;
        if (reader.take('.')) {
            const std::optional<int> fraction = reader.fraction();
            if (!fraction) {
                return std::nullopt;
            }
            micros = *fraction;
        }
    }
    // Worked in 64 bits because a day is 86,400,000,000 microseconds. For +05:30 this is (5 * 60 +
    // 30) * 60 = 19,800 seconds.
    const std::int64_t wholeSeconds = (std::int64_t{*zoneHours} * 60 + *zoneMinutes) * 60 + zoneSeconds;
    const std::int64_t size = wholeSeconds * 1'000'000 + micros;
    if (size >= std::int64_t{24} * 3600 * 1'000'000) {
        return std::nullopt;
    }
    return sign * size;
}

}  // namespace

std::optional<Instant> parseTimeText(std::string_view text)
{
    TextReader reader(text);

    const std::optional<int> yearValue = reader.digits(4, 4);
    if (!yearValue || *yearValue < 1 || !reader.take('-')) {
        return std::nullopt;
    }
    // One digit is enough for the month, and for the hour, minute and second below. Month 0 passes
    // here and is caught by date.ok().
    const std::optional<int> monthValue = reader.field(12);
    if (!monthValue || !reader.take('-')) {
        return std::nullopt;
    }
    // A single-digit day may stand after one blank.
    const std::optional<int> dayValue = reader.take(' ') ? reader.digits(1, 1) : reader.field(31);
    if (!dayValue || !(reader.take('T') || reader.take('t'))) {
        return std::nullopt;
    }
    const year_month_day date{year{*yearValue}, month{static_cast<unsigned>(*monthValue)},
                              day{static_cast<unsigned>(*dayValue)}};
    if (!date.ok()) {
        return std::nullopt;  // also month 0, day 0 and 30 February
    }

    const std::optional<int> hour = reader.field(23);
    if (!hour || !reader.take(':')) {
        return std::nullopt;
    }
    const std::optional<int> minute = reader.field(59);
    if (!minute || !reader.take(':')) {
        return std::nullopt;
    }
    // A leap second written as 60 is refused.
    const std::optional<int> second = reader.field(59);
    if (!second || !reader.take('.')) {
        return std::nullopt;
    }
    // The fraction is required and scaled to microseconds: .5 gives 500,000. A seventh digit stays
    // unread and then fails as a zone.
    const std::optional<int> micros = reader.fraction();
    if (!micros) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> zone = readZone(reader);
    if (!zone || !reader.atEnd()) {
        return std::nullopt;
    }

    const Instant face =
        Instant{sys_days{date}} + hours{*hour} + minutes{*minute} + seconds{*second} + microseconds{*micros};
    // A zone ahead of UTC is subtracted: 09:12:00.0+01:00 becomes 08:12 UTC. Near the ends of
    // years 1 and 9999 this can carry the instant outside the years that isWritable() allows.
    return face - microseconds{*zone};
}

}  // namespace marvolt::core
