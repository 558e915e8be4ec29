/*
 * Writes an instant as calendar text in UTC. writeTimeText refuses what isWritable rejects, splits
 * the rest into a day and a time of day, and joins the parts with appendDigits at fixed widths.
 */
#include "marvolt/core/TimeText.hpp"

#include <stdexcept>

namespace marvolt::core {

namespace {

// Fills a field of zeros from the right: 7 at width 2 gives 07. The value must be neither negative
// nor wider than width, as extra leading digits would be lost.
void appendDigits(std::string& out, long long value, int width)
{
    std::string digits(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0 && value > 0; --i, value /= 10) {
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    }
    out += digits;
}

}  // namespace

bool isWritable(Instant instant)
{
    using namespace std::chrono;
    constexpr sys_days firstDay{year{1} / January / 1};
    constexpr sys_days pastLastDay{year{10000} / January / 1};
    return instant >= firstDay && instant < pastLastDay;
}

std::string writeTimeText(Instant instant)
{
    using namespace std::chrono;
    // Checked before any calendar conversion: the instant's range is far wider than a year's.
    if (!isWritable(instant)) {
        throw std::out_of_range("instant outside the years 1 to 9999");
    }
    // Floor, not truncation, keeps the time of day from going negative before 1970: one
    // microsecond before it is 1969-12-31 at 23:59:59.999999.
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<microseconds> time{instant - day};

    std::string text;
    // The longest form, with a fraction, is 32 characters.
    text.reserve(32);
    appendDigits(text, static_cast<int>(date.year()), 4);
    text += '-';
    appendDigits(text, static_cast<unsigned>(date.month()), 2);
    text += '-';
    appendDigits(text, static_cast<unsigned>(date.day()), 2);
    text += 'T';
    appendDigits(text, time.hours().count(), 2);
    text += ':';
    appendDigits(text, time.minutes().count(), 2);
    text += ':';
    appendDigits(text, time.seconds().count(), 2);
    if (time.subseconds().count() != 0) {
        text += '.';
        appendDigits(text, time.subseconds().count(), 6);
    }
    text += "+00:00";
    return text;
}

}  // namespace marvolt::core
