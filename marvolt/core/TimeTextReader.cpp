/*
 * Reads a time text strictly from left to right and turns it into a UTC instant. parseTimeText
 * moves one TextReader through date, time and zone; the reads check and consume characters
 * together, so the order of the calls is the grammar. The first mismatch ends the parse with an
 * empty result, and the text must be used up at the end.
 */
#include "marvolt/core/TimeText.hpp"

#include <chrono>
#include <cstdint>

namespace marvolt::core {

namespace {

using namespace std::chrono;

// A plain range test depends on no locale and takes negative char values too.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// A cursor over the text; a reader that fails leaves the position anywhere.
class TextReader {
public:
    explicit TextReader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    // Moves on only at a match, so that callers can try one character after another, as with T and
    // t.
    bool take(char c)
    {
        if (!peek(c)) {
            return false;
        }
        ++pos_;
        return true;
    }

    /// Reads between minCount and maxCount digits, as many as there are.
    std::optional<int> digits(std::size_t minCount, std::size_t maxCount)
    {
        // No caller asks for more than 6 digits, so an int is wide enough. Digits past maxCount
        // are left in place for the next read.
        std::size_t count = 0;
        int value = 0;
        while (count < maxCount && pos_ < text_.size() && isDigit(text_[pos_])) {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
            ++count;
        }
        if (count < minCount) {
            return std::nullopt;
        }
        return value;
    }

    /// Reads 1 to 6 digits as a fraction of a second, in microseconds.
    std::optional<int> fraction()
    {
        const std::size_t start = pos_;
        std::optional<int> value = digits(1, 6);
        if (!value) {
            return std::nullopt;
        }
        // Scales up by the digits not written: 5 becomes 500000 and 25 becomes 250000.
        for (std::size_t count = pos_ - start; count < 6; ++count) {
            *value *= 10;
        }
        return value;
    }

    /// Reads one to two digits no greater than max.
    std::optional<int> field(int max)
    {
        const std::optional<int> value = digits(1, 2);
        if (!value || *value > max) {
            return std::nullopt;
        }
        return value;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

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
    const std::optional<int> zoneHours = reader.digits(2, 2);
    if (!zoneHours) {
        return std::nullopt;
    }
    // One colon here decides for the rest: +01:02:03 and +010203 are read, +01:0203 is not.
    const bool colons = reader.take(':');
    const std::optional<int> zoneMinutes = reader.digits(2, 2);
    if (!zoneMinutes || *zoneMinutes > 59) {
        return std::nullopt;
    }
    int zoneSeconds = 0;
    int micros = 0;
    // Seconds are optional, so a zone may end after its minutes; anything left here must be
    // seconds.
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
    // Computed in 64 bits because an hour is already 3.6 billion microseconds, more than a 32-bit
    // int holds.
    const std::int64_t wholeSeconds = (std::int64_t{*zoneHours} * 60 + *zoneMinutes) * 60 + zoneSeconds;
    const std::int64_t size = wholeSeconds * 1'000'000 + micros;
    // The hours were taken as any two digits; this refuses +24:00 and above, while
    // +23:59:59.999999 passes.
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
    // Second 60 is refused, so a leap second cannot be read. The point and at least one digit of
    // fraction are required.
    const std::optional<int> second = reader.field(59);
    if (!second || !reader.take('.')) {
        return std::nullopt;
    }
    const std::optional<int> micros = reader.fraction();
    if (!micros) {
        return std::nullopt;
    }
    // readZone stops where the zone's form ends, so text left over after it shows only in the
    // atEnd check.
    const std::optional<std::int64_t> zone = readZone(reader);
    if (!zone || !reader.atEnd()) {
        return std::nullopt;
    }

    const Instant face =
        Instant{sys_days{date}} + hours{*hour} + minutes{*minute} + seconds{*second} + microseconds{*micros};
    // A clock face ahead of UTC means an earlier instant: 2024-03-01T01:30:00.5+02:00 gives
    // 2024-02-29T23:30:00.5 in UTC. The shift can carry the result just outside the years 1 to
    // 9999, where isWritable is false.
    return face - microseconds{*zone};
}

}  // namespace marvolt::core
