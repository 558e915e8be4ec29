/*
 * Scales a JSON number by a whole factor in 128-bit integers, so that the only rounding is the
 * last step, to the nearest whole number. scaleToWhole picks the path by the value's kind:
 * integers are multiplied directly, while doubles are first split by binaryParts and then shifted
 * by their power of two.
 */
#include "marvolt/core/ExactNumber.hpp"

#include <boost/json/value.hpp>

#include <cmath>
#include <limits>

namespace marvolt::core {

BinaryParts binaryParts(double number)
{
    int exponent = 0;
    const double fraction = std::frexp(number, &exponent);
    // frexp gives a fraction from 0.5 up to 1, so 53 more bits make it whole: 1.0 is 0.5 * 2^1,
    // stored as 2^52 with exponent -52.
    return {static_cast<std::int64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

namespace {

std::optional<std::int64_t> fitting(Int128 value)
{
    if (value < std::numeric_limits<std::int64_t>::min() || value > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> scaleDouble(double number, std::int64_t factor)
{
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    if (number == 0) {
        return 0;
    }
    const auto [mantissa, exponent] = binaryParts(number);
    const Int128 product = Int128{mantissa} * factor;  // below 2^116

    if (exponent >= 0) {
        // Past 2^64 once scaled is out of range anyway; below it the shift cannot overflow.
        if (exponent >= 64 || (product < 0 ? -product : product) > (Int128{1} << (64 - exponent))) {
            return std::nullopt;
        }
        return fitting(product * (Int128{1} << exponent));
    }
    const int shift = -exponent;
    if (shift >= 120) {
        return 0;  // |product| < 2^116: less than half of one
    }
    const Int128 unit = Int128{1} << shift;
    Int128 quotient = product >> shift;  // floor
    const Int128 remainder = product - quotient * unit;
    const Int128 half = unit / 2;
    // The floor leaves a remainder from 0 up to unit, for negative numbers too. For -2.5 the
    // quotient is -3 and the remainder exactly half; -3 is odd, so it goes up to -2.
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) {
        ++quotient;
    }
    return fitting(quotient);
}

}  // namespace

std::optional<std::int64_t> scaleToWhole(const boost::json::value& number, std::int64_t factor)
{
    switch (number.kind()) {
    case boost::json::kind::int64:
        return fitting(Int128{number.get_int64()} * factor);
    case boost::json::kind::uint64:
        return fitting(Int128{number.get_uint64()} * factor);
    case boost::json::kind::double_:
        return scaleDouble(number.get_double(), factor);
    default:
        return std::nullopt;
    }
}

}  // namespace marvolt::core
