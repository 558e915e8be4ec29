#pragma once

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <optional>

namespace marvolt::core {

__extension__ using Int128 = __int128;

/// A finite double as mantissa * 2^exponent exactly, with |mantissa| < 2^53
/// (a zero mantissa for 0).
struct BinaryParts {
    std::int64_t mantissa;
    int exponent;
};
BinaryParts binaryParts(double number);

/// The whole number nearest to number * factor (an exact half to the even one), computed
/// without rounding on the way. Empty when number is not a finite JSON number (booleans are
/// not numbers here) or the result does not fit in 64 bits. factor must be positive.
std::optional<std::int64_t> scaleToWhole(const boost::json::value& number, std::int64_t factor);

}  // namespace marvolt::core
