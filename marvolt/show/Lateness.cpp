/*
 * Turns a signed millisecond difference into rounded figures, a status word and a display text.
 * latenessOf picks the difference and the ended wording from a timing state, and readLateness does
 * the rest.
 */
#include "marvolt/show/Lateness.hpp"

#include "marvolt/show/Numbers.hpp"

#include <cmath>

namespace marvolt::show {

Lateness readLateness(double ms, bool ended)
{
    Lateness out;
    out.ms = roundHalfUp(ms) + 0.0;  // no negative zero
    // Rounds the size without its sign, so early and late behave alike: 59400 ms gives 59 s and 0
    // minutes, while 59500 ms gives 60 s and 1 minute.
    out.minutes = static_cast<int>(std::floor(roundHalfUp(std::fabs(ms) / 1000) / 60));
    out.status = out.minutes == 0 ? "onTime" : ms > 0 ? "late" : "early";
    out.ended = ended;
    // "45 min", from an hour on "4 h 05 min", as the pages write it.
    const int hours = out.minutes / 60;
    const int minutes = out.minutes % 60;
    const std::string span =
        hours == 0 ? std::to_string(minutes) + " min"
                   : std::to_string(hours) + " h " + (minutes < 10 ? "0" : "") + std::to_string(minutes) + " min";
    if (out.minutes == 0) {
        out.text = ended ? "Ended on time" : "On time";
    } else if (ms > 0) {
        out.text = ended ? "Ended " + span + " late" : "+" + span + " late";
    } else {
        out.text = ended ? "Ended " + span + " early" : span + " early";
    }
    return out;
}

std::optional<Lateness> latenessOf(const Timing& timing)
{
    if (!timing.lateMs) return std::nullopt;
    return readLateness(*timing.lateMs, timing.phase == "ended");
}

}  // namespace marvolt::show
