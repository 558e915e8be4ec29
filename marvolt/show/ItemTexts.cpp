#include "marvolt/show/ItemTexts.hpp"

#include "marvolt/core/TextReader.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/show/Numbers.hpp"

#include <array>
#include <string>

namespace marvolt::show {

namespace {

/// A unit of a duration's part: its names and its length in seconds.
struct Unit {
    std::array<std::string_view, 5> names;
    double seconds;
};

/// Largest first: the parts of a duration come in this order.
constexpr std::array<Unit, 3> kUnits{{
    {{"h", "hr", "hrs", "hour", "hours"}, 3600},
    {{"m", "min", "mins", "minute", "minutes"}, 60},
    {{"s", "sec", "secs", "second", "seconds"}, 1},
}};

/// The place in kUnits of the unit that word names, or kUnits.size() for none.
std::size_t unitOf(const std::optional<std::string>& word)
{
    for (std::size_t rank = 0; word && rank < kUnits.size(); ++rank) {
        for (std::string_view name : kUnits[rank].names) {
            if (*word == name) return rank;
        }
    }
    return kUnits.size();
}

/// The rest of "1:30", "1:30:15" or "1:30 h" after its hours and colon, as minutes.
std::optional<double> readClockDuration(core::TextReader& reader, int hours)
{
    const std::optional<int> minutes = reader.digits(2, 2);
    if (!minutes || *minutes > 59) return std::nullopt;
    int seconds = 0;
    if (reader.take(':')) {
        const std::optional<int> secondDigits = reader.digits(2, 2);
        if (!secondDigits || *secondDigits > 59) return std::nullopt;
        seconds = *secondDigits;
    }
    reader.skipBlanks();
    if (!reader.atEnd() && unitOf(reader.word(7)) != 0) return std::nullopt;
    reader.skipBlanks();
    if (!reader.atEnd()) return std::nullopt;
    return hours * 60.0 + *minutes + seconds / 60.0;
}

/// "1:30" and the like, or parts of a number (1 to 6 digits, a fraction after "." or ",")
/// and a unit each, every unit smaller than the one before: "1 h 30 min", "7.5 min", "90 s".
std::optional<double> readDurationText(std::string_view text)
{
    core::TextReader reader(text);
    reader.skipBlanks();
    std::optional<int> whole = reader.digits(1, 6);
    if (!whole) return std::nullopt;
    if (reader.take(':')) return readClockDuration(reader, *whole);
    double seconds = 0;
    std::size_t smallest = 0;  // the largest unit the next part may have
    for (;;) {
        double amount = *whole;
        if (reader.takeAny(".,")) {
            const std::optional<int> micros = reader.fraction(6);
            if (!micros) return std::nullopt;
            amount += *micros / 1e6;
        }
        reader.skipBlanks();
        const std::size_t rank = unitOf(reader.word(7));
        if (rank < smallest || rank >= kUnits.size()) return std::nullopt;
        seconds += amount * kUnits[rank].seconds;
        smallest = rank + 1;
        reader.skipBlanks();
        if (reader.atEnd()) return seconds / 60;
        whole = reader.digits(1, 6);
        if (!whole) return std::nullopt;
    }
}

}  // namespace

std::optional<int> parseStart(std::string_view text)
{
    if (text.size() > limits::kTimeTextCharacters) return std::nullopt;
    core::TextReader reader(text);
    reader.skipBlanks();
    const std::optional<int> hours = reader.digits(1, 2);
    if (!hours) return std::nullopt;
    const bool clock = reader.takeAny(":.");
    std::optional<int> minutes = 0;
    std::optional<int> seconds = 0;
    if (clock) {
        minutes = reader.digits(2, 2);
        if (minutes && reader.takeAny(":.")) seconds = reader.digits(2, 2);
    }
    if (!minutes || !seconds) return std::nullopt;
    reader.skipBlanks();
    std::optional<std::string> marker;
    if (!reader.atEnd()) {
        marker = reader.word(2);
        if (marker != "am" && marker != "pm") return std::nullopt;
        reader.skipBlanks();
    }
    if (!reader.atEnd() || (!clock && !marker) || *minutes > 59 || *seconds > 59) return std::nullopt;
    int hour = *hours;
    if (marker) {
        if (hour < 1 || hour > 12) return std::nullopt;
        hour = hour % 12 + (*marker == "pm" ? 12 : 0);
    } else if (hour > 23) {
        return std::nullopt;
    }
    return (hour * 60 + *minutes) * 60 + *seconds;
}

std::optional<double> parseDuration(std::string_view text)
{
    if (text.size() > limits::kTimeTextCharacters) return std::nullopt;
    std::string decimal(text);
    if (const auto comma = decimal.find(','); comma != std::string::npos) decimal[comma] = '.';
    if (const std::optional<double> number = numberFromText(decimal)) return number;
    return readDurationText(text);
}

}  // namespace marvolt::show
