#pragma once

#include "marvolt/show/ItemTexts.hpp"
#include "marvolt/show/RunState.hpp"

#include <boost/json/fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolt::show {

/// One item of the running order.
struct Item {
    std::string id;
    std::string title;
    std::string speaker;
    int startSec = 0;                ///< planned start, seconds after midnight
    std::optional<double> duration;  ///< minutes; empty: until the next item starts
};

/// The message to the presenter.
struct Message {
    std::string text;
    bool visible = false;
    bool blink = false;
};

/// The schedule as the page reads it (form version 1 or 2).
struct Schedule {
    std::string title;
    std::optional<std::string> date;      ///< "YYYY-MM-DD": runs on that day only
    std::optional<std::string> timeZone;  ///< a known IANA zone, else this machine's zone
    std::vector<Item> items;
    Message message;
    bool blackout = false;
    Run run;
    std::optional<std::string> runProblem;  ///< why the stored run cannot be used
};

/// A schedule read from the stored value, or why it cannot be read.
struct ScheduleRead {
    bool ok = false;
    Schedule schedule;
    std::string error;
};

/// Reads whatever the server holds as the schedule, as tolerantly as the page: null or []
/// is empty, a bare list holds the items, unknown members are ignored.
ScheduleRead readSchedule(const boost::json::value& raw);

/// A JSON text read as parseStart (ItemTexts.hpp) does; empty for anything else.
std::optional<int> parseStart(const boost::json::value* value);

/// The ids of the items, in order.
std::vector<std::string> itemIds(const std::vector<Item>& items);

}  // namespace marvolt::show
