#include "marvolt/channel/SharedClock.hpp"

#include "marvolt/registry/ScaledNumber.hpp"
#include "marvolt/registry/TimeTextWriter.hpp"
#include "marvolt/settings/Config.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace marvolt::channel {

namespace {

using namespace std::chrono;

__extension__ using Int128 = __int128;

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

/// |x * kMicrosPerSecond - n|, exactly, scaled by 2^-minExponent to stay whole.
Int128 scaledDistance(double x, std::int64_t n, int minExponent)
{
    int exponent = 0;
    const double fraction = std::frexp(x, &exponent);
    const auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    const Int128 scaledX = Int128{mantissa} * kMicrosPerSecond * (Int128{1} << (exponent - minExponent));
    const Int128 scaledN = Int128{n} * (Int128{1} << -minExponent);
    const Int128 distance = scaledX - scaledN;
    return distance < 0 ? -distance : distance;
}

bool hasEvenMantissa(double x)
{
    int exponent = 0;
    const auto mantissa = static_cast<std::int64_t>(std::ldexp(std::frexp(x, &exponent), 53));
    return mantissa % 2 == 0;
}

/// The double nearest to micros / 1e6 (ties to even). Below 2^53 both operands are exact and
/// one division rounds once; above, the conversion has rounded already, so the neighbours of
/// that first guess are checked exactly.
double secondsOf(std::int64_t micros)
{
    constexpr std::int64_t exactLimit = std::int64_t{1} << 53;
    const double guess = static_cast<double>(micros) / static_cast<double>(kMicrosPerSecond);
    if (micros <= exactLimit && micros >= -exactLimit) {
        return guess;
    }
    double candidates[5];
    candidates[2] = guess;
    candidates[1] = std::nextafter(guess, -INFINITY);
    candidates[0] = std::nextafter(candidates[1], -INFINITY);
    candidates[3] = std::nextafter(guess, INFINITY);
    candidates[4] = std::nextafter(candidates[3], INFINITY);

    // All candidates are at least 2^33 in size, so their exponents stay well above -64.
    int minExponent = 0;
    for (double candidate : candidates) {
        int exponent = 0;
        std::frexp(candidate, &exponent);
        minExponent = std::min(minExponent, exponent - 53);
    }
    double best = guess;
    Int128 bestDistance = scaledDistance(guess, micros, minExponent);
    for (double candidate : candidates) {
        const Int128 distance = scaledDistance(candidate, micros, minExponent);
        if (distance < bestDistance || (distance == bestDistance && hasEvenMantissa(candidate))) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

Instant getCurrentTime(const settings::Config& config, const registry::UtcClock& clock)
{
    const Instant own = clock.now();
    const std::optional<std::int64_t> offset = registry::scaleToWhole(config.get("timeOffset", 0), 1000);
    std::int64_t sum = 0;
    if (!offset || __builtin_add_overflow(own.time_since_epoch().count(), *offset, &sum)) {
        return own;
    }
    const Instant shared{microseconds{sum}};
    return registry::isWritable(shared) ? shared : own;
}

std::string epochMillisText(Instant instant)
{
    const std::int64_t micros = instant.time_since_epoch().count();
    // Years 1 to 9999 keep the magnitude far from the ends of int64.
    const std::int64_t magnitude = micros < 0 ? -micros : micros;
    const std::string fraction = std::to_string(magnitude % 1000);
    std::string text = micros < 0 ? "-" : "";
    text += std::to_string(magnitude / 1000);
    text += '.';
    text.append(3 - fraction.size(), '0');
    text += fraction;
    return text;
}

double offsetMillisFromDifference(std::int64_t micros)
{
    // nearbyint rounds half to even in the default rounding mode and keeps the sign of zero.
    return std::nearbyint(secondsOf(micros) * 1000.0);
}

}  // namespace marvolt::channel
