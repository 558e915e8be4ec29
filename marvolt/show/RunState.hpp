#pragma once

#include "marvolt/show/TimeTexts.hpp"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marvolt::show {

/// Instants further than this from now make the running state unusable.
inline constexpr double kMaxAwayMs = 2 * kDayMs;

/// How the show runs: every item at its planned time moved by the offset, or each from its GO.
enum class Mode { Clock, Cue };
/// What the ad-hoc timer counts: down from a length, down to a time of day, or up.
enum class TimerKind { Down, Until, Up };

/// The wire names: "clock", "cue"; "down", "until", "up".
std::string_view nameOf(Mode mode);
std::string_view nameOf(TimerKind kind);
/// The kind named name; empty for another text.
std::optional<TimerKind> timerKindNamed(std::string_view name);

/// The ad-hoc timer of the running state.
struct Timer {
    TimerKind kind = TimerKind::Down;
    std::string label;
    double lengthMs = 0;  ///< down: its length
    std::optional<Millis> until;
    std::optional<Millis> started;  ///< empty: reset, waiting to start
    std::optional<Millis> held;
    double pausedMs = 0;
    std::string show = "stage";   ///< "stage" or "backstage"
    std::vector<std::string> to;  ///< the roles and display handles that show it; empty: all
    boost::json::object extra;    ///< members this server does not know, kept

    bool operator==(const Timer&) const = default;
};

/// The running state of the show (the schedule's member "run"): instants of the shared clock.
struct Run {
    std::int64_t revision = 0;
    Mode mode = Mode::Clock;
    std::optional<std::string> item;
    std::optional<Millis> started;
    std::optional<Millis> held;
    double pausedMs = 0;
    double addedMs = 0;
    std::vector<std::pair<std::string, Millis>> actual;  ///< actual starts by item id, in order
    std::optional<Timer> timer;
    boost::json::object extra;

    bool operator==(const Run&) const = default;
};

/// The highest revision a running state can have: beyond it a count is no longer exact as the
/// page reads numbers.
inline constexpr std::int64_t kLastRevision = 9'000'000'000'000'000;

/// The clock with the given revision: nothing run by cue, no timer.
Run clockRun(std::int64_t revision = 0);

/// A run read from its wire form, or the clock and why the run cannot be used.
struct RunRead {
    Run run;
    std::optional<std::string> problem;
};

/// Reads the "run" member (null when missing) against the schedule's item ids.
RunRead readRun(const boost::json::value* raw, const std::vector<std::string>& itemIds);

/// The wire form of a run, instants as time texts rounded to the millisecond.
boost::json::object writeRun(const Run& run);

/// Why the run cannot be used at the shared time now (an instant far away), or empty.
std::optional<std::string> checkRunAt(const Run& run, Millis now);

/// The actual start of an item by cue, if it has one.
const Millis* actualOf(const Run& run, const std::string& id);
/// Sets the actual start of an item, keeping the order of those set before.
void setActual(Run& run, const std::string& id, Millis at);

}  // namespace marvolt::show
