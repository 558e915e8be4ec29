#pragma once

#include "marvolt/show/Schedule.hpp"

#include <optional>
#include <string>
#include <vector>

namespace marvolt::show {

/// How long after the last item's end its overtime still counts up.
inline constexpr double kEndedOvertimeLimitMs = 3600000.0;

/// An item's planned span relative to the midnight of the schedule's first day.
struct PlannedSpan {
    double start = 0;
    std::optional<double> end;
    std::optional<double> nextStart;
};

/// Items run in order; a start earlier than the one before means the next day; an item ends
/// after its duration or when the next one starts, whichever comes first.
std::vector<PlannedSpan> plannedTimeline(const std::vector<Item>& items);

/// How long item index runs when started by cue: its duration, else until the next planned
/// start; empty for a last item without a duration.
std::optional<double> cueLength(const std::vector<Item>& items, std::size_t index,
                                const std::vector<PlannedSpan>& planned);

/// One item's times on the wall axis.
struct Row {
    double plannedStart = 0;
    std::optional<double> plannedEnd;
    std::optional<double> projectedStart;
    std::optional<double> projectedEnd;
    std::optional<double> actualStart;
};

/// The big figure: counting down or up.
struct MainFigure {
    bool up = false;
    double ms = 0;
};

/// Where the show stands at a moment, as the page's timing computes it. Times are on the
/// wall axis of the schedule's zone; shift is wall minus instant.
struct Timing {
    std::string phase = "empty";  ///< empty, before, running, overtime, ended
    std::string level = "idle";   ///< idle, normal, warning, overtime
    int index = -1;
    int nextIndex = -1;
    std::optional<MainFigure> main;
    std::optional<double> remainingMs;
    std::optional<double> elapsedMs;
    std::optional<double> overtimeMs;
    std::optional<double> untilNextMs;
    std::optional<double> lateMs;  ///< how late the show runs (Lateness.hpp reads it)
    std::optional<double> anchor;
    std::vector<Row> rows;
    Mode mode = Mode::Clock;
    bool held = false;
    double shift = 0;
};

/// What computeTiming looks at.
struct TimingInput {
    const std::vector<Item>& items;
    Millis nowWall = 0;
    Millis now = 0;
    double offsetMin = 0;
    double warnMin = 5;
    std::optional<std::string> date;
    const Run* run = nullptr;  ///< null: the clock
};

/// The state of the show at input.nowWall.
Timing computeTiming(const TimingInput& input);

/// The item the displays show as running, with its start and end as instants.
struct CurrentItem {
    int index = -1;
    std::string id;
    Millis started = 0;
    std::optional<Millis> end;
};

/// The running item, or empty when none runs (before the show, after it).
std::optional<CurrentItem> currentItem(const std::vector<Item>& items, const Timing& timing);

/// What the ad-hoc timer shows at now.
struct TimerFigures {
    std::optional<MainFigure> main;
    std::optional<double> remainingMs;  ///< down and until: signed, below zero once over
    double elapsedMs = 0;
    std::string level = "normal";
    bool held = false;
    bool running = false;
};

/// The timer's figures at the shared time now.
TimerFigures timerTiming(const Timer& timer, Millis now);

}  // namespace marvolt::show
