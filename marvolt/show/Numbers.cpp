/*
 * Converts between numbers, JSON values and text without keeping any state. numberSetting joins
 * the reading side: text goes through numberFromText, other JSON kinds through numberOf, and
 * whatever is missing, unreadable or out of bounds becomes the fallback.
 */
#include "marvolt/show/Numbers.hpp"

#include "marvolt/limits/ServerLimits.hpp"

#include <boost/json/value.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>

namespace marvolt::show {

namespace json = boost::json;

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool absent(const json::value* value)
{
    return value == nullptr || value->is_null();
}

// Halves go toward positive infinity, unlike std::round: 2.5 gives 3, but -2.5 gives -2.
double roundHalfUp(double value)
{
    return std::floor(value + 0.5);
}

std::optional<double> numberOf(const json::value& value)
{
    switch (value.kind()) {
    case json::kind::int64:
        return static_cast<double>(value.get_int64());
    case json::kind::uint64:
        return static_cast<double>(value.get_uint64());
    case json::kind::double_:
        return value.get_double();
    default:
        return std::nullopt;
    }
}

std::optional<double> numberFromText(std::string_view text)
{
    text = trimmed(text);
    if (text.empty()) return 0.0;
    // Hexadecimal is read only without a sign: "0x1F" gives 31, while "-0x10" reaches the decimal
    // parser, which stops at the x and so rejects it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint64_t hex = 0;
        const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), hex, 16);
        if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return static_cast<double>(hex);
    }
    // std::from_chars takes no leading plus, so the sign is removed by hand. It would still accept
    // a minus, hence the check for a second sign, as in "+-5".
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars also reads "inf" and "nan", which the finite check turns away; the end check
    // refuses trailing characters such as "5x".
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) return std::nullopt;
    return negative ? -number : number;
}

double numberSetting(const json::value* value, double fallback, double bound)
{
    if (value == nullptr) return fallback;
    std::optional<double> number;
    if (const json::string* text = value->if_string()) {
        // Blank text has to be caught here, because numberFromText reads it as 0 and the fallback
        // would be lost.
        if (trimmed(*text).empty()) return fallback;
        number = numberFromText(*text);
    } else {
        number = numberOf(*value);
    }
    return number && std::isfinite(*number) && std::fabs(*number) <= bound ? *number : fallback;
}

double offsetSetting(const json::value* value)
{
    // The limit is in milliseconds and the offset in minutes, hence the division.
    return numberSetting(value, 0, limits::kLongestSpanMs / 60000);
}

std::string numberText(double value)
{
    if (value == std::trunc(value) && std::fabs(value) < 1e21) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("NaN");
}

json::value numberValue(double value)
{
    // Below 9e15 a double holds every whole number exactly, so the integer form loses nothing: 5.0
    // becomes the JSON integer 5, and 7.5 stays a double.
    if (value == std::trunc(value) && std::fabs(value) < 9e15) return static_cast<std::int64_t>(value);
    return value;
}

}  // namespace marvolt::show
