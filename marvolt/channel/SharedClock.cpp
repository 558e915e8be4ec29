#include "marvolt/channel/SharedClock.hpp"

#include "marvolt/core/ExactNumber.hpp"
#include "marvolt/core/TimeText.hpp"
#include "marvolt/settings/Config.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace marvolt::channel {

namespace {

using namespace std::chrono;

using core::Int128;

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

/// |x * kMicrosPerSecond - n|, exactly, scaled by 2^-minExponent to stay whole.
Int128 scaledDistance(double x, std::int64_t n, int minExponent)
{
    const auto [mantissa, exponent] = core::binaryParts(x);
    const Int128 scaledX = Int128{mantissa} * kMicrosPerSecond * (Int128{1} << (exponent - minExponent));
    const Int128 scaledN = Int128{n} * (Int128{1} << -minExponent);
    const Int128 distance = scaledX - scaledN;
    return distance < 0 ? -distance : distance;
}

bool hasEvenMantissa(double x)
{
    return core::binaryParts(x).mantissa % 2 == 0;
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
        minExponent = std::min(minExponent, core::binaryParts(candidate).exponent);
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

Instant getCurrentTime(const settings::Config& config, const core::UtcClock& clock)
{
    const Instant own = clock.now();
    const std::optional<std::int64_t> offset = core::scaleToWhole(config.get("timeOffset", 0), 1000);
    std::int64_t sum = 0;
    if (!offset || __builtin_add_overflow(own.time_since_epoch().count(), *offset, &sum)) {
        return own;
    }
    const Instant shared{microseconds{sum}};
    return core::isWritable(shared) ? shared : own;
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

double sharedNowMs(const settings::Config& config, const core::UtcClock& clock)
{
    return static_cast<double>(getCurrentTime(config, clock).time_since_epoch().count()) / 1000.0;
}

double sharedSecondMs(const settings::Config& config, const core::UtcClock& clock)
{
    return std::floor(sharedNowMs(config, clock) / 1000.0) * 1000.0;
}

double offsetMillisFromDifference(std::int64_t micros)
{
    // nearbyint rounds half to even in the default rounding mode and keeps the sign of zero.
    return std::nearbyint(secondsOf(micros) * 1000.0);
}

}  // namespace marvolt::channel
