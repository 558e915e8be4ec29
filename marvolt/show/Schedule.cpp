/*
 * Turns a JSON value into a Schedule, or into one sentence saying why it cannot be read.
 * readSchedule is the entry: it runs readOrThrow, whose helpers throw Unreadable at the first
 * fault, and turns that exception into a result with an error. Items are read in order against one
 * shared set of used ids, and the run is read after them because it needs the finished id list. A
 * bad title, start time, duration or version rejects the whole schedule, while a bad date, time
 * zone, flag or item id falls back to a default.
 */
#include "marvolt/show/Schedule.hpp"

#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/show/Numbers.hpp"
#include "marvolt/show/ZoneClock.hpp"

#include <boost/json/value.hpp>

#include <cmath>
#include <set>
#include <stdexcept>

namespace marvolt::show {

namespace json = boost::json;

namespace {

// Its text becomes ScheduleRead::error. The type is local to this file, so code elsewhere could
// not catch it by name if it got past readSchedule.
struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string describe(const json::value& value)
{
    if (value.is_null()) return "null";
    if (value.is_array()) return "a list";
    if (value.is_string()) return "a text";
    if (value.is_bool()) return "a boolean";
    if (value.is_object()) return "a object";
    // What remains are the signed, unsigned and floating kinds of JSON number.
    return "a number";
}

// Takes numbers and booleans as text too, so a title of true becomes "true". Lists and objects
// throw, with what as the start of the sentence.
std::string text(const json::value* value, const std::string& what)
{
    if (absent(value)) return {};
    if (const json::string* s = value->if_string()) return std::string(*s);
    if (const std::optional<double> n = numberOf(*value)) return numberText(*n);
    if (value->is_bool()) return value->get_bool() ? "true" : "false";
    throw Unreadable(what + " is not text");
}

/// A duration field: minutes >= 0 up to 7 days, or empty.
std::optional<double> duration(const json::value* value)
{
    if (absent(value)) return std::nullopt;
    std::optional<double> minutes;
    if (const json::string* s = value->if_string()) {
        if (s->empty()) return std::nullopt;
        minutes = parseDuration(*s);
    } else {
        minutes = numberOf(*value);
    }
    // A text that parseDuration refuses and a value that is no number both leave minutes empty and
    // end here. Infinity and NaN are refused as well.
    if (!minutes || !std::isfinite(*minutes) || *minutes < 0) throw Unreadable("not a number of minutes");
    // The limit is in milliseconds, so 90 minutes is compared as 5400000. A span of exactly the
    // limit passes.
    if (*minutes * 60000 > limits::kLongestSpanMs) throw Unreadable("longer than 7 days");
    return minutes;
}

// Counts up from 2 until an id is free: with "item-2" and "item-2-2" used, "item-2" becomes
// "item-2-3". The caller must add the result to used.
std::string uniqueId(const std::set<std::string>& used, const std::string& wanted)
{
    std::string id = wanted;
    for (int n = 2; used.count(id) != 0; ++n) id = wanted + "-" + std::to_string(n);
    return id;
}

Item readItem(const json::value& raw, std::size_t index, std::set<std::string>& used)
{
    const std::string where = "Item " + std::to_string(index + 1);
    const json::object* object = raw.if_object();
    if (object == nullptr) throw Unreadable(where + " is " + describe(raw) + ", not an item");
    Item item;
    item.title = text(object->if_contains("title"), where + ": the title");
    // Later faults name the item by position and title, as in: Item 3 ("Opening").
    const std::string named = item.title.empty() ? where : where + " (\"" + item.title + "\")";
    const std::optional<int> start = parseStart(object->if_contains("start"));
    if (!start) throw Unreadable(named + " has no valid start time (HH:MM)");
    item.startSec = *start;
    try {
        item.duration = duration(object->if_contains("duration"));
    } catch (const Unreadable& fault) {
        // duration() does not know its item, so the name is put in front here: Item 2 ("Talk"):
        // duration longer than 7 days.
        throw Unreadable(named + ": duration " + fault.what());
    }
    const json::value* id = object->if_contains("id");
    if (id != nullptr && id->is_string()) {
        item.id = std::string(id->get_string());
    } else if (const std::optional<double> n = id != nullptr ? numberOf(*id) : std::nullopt) {
        item.id = numberText(*n);
    }
    // A missing, empty or repeated id is replaced, not refused; the first item with an id keeps
    // it. If the second item repeats "a", it becomes "item-2".
    if (item.id.empty() || used.count(item.id) != 0) item.id = uniqueId(used, "item-" + std::to_string(index + 1));
    used.insert(item.id);
    item.speaker = text(object->if_contains("speaker"), named + ": the speaker");
    // Called only for its throw on a list or an object: Item keeps no note, so the text is
    // dropped.
    text(object->if_contains("note"), named + ": the note");
    return item;
}

Message readMessage(const json::value* raw)
{
    Message message;
    if (absent(raw)) return message;
    if (const json::string* s = raw->if_string()) {
        message.text = std::string(*s);
        // A bare text shows as soon as it is not empty, while the object form below shows only
        // with "visible" set to the boolean true.
        message.visible = !s->empty();
        return message;
    }
    const json::object* object = raw->if_object();
    if (object == nullptr) throw Unreadable("the message is " + describe(*raw));
    message.text = text(object->if_contains("text"), "the message text");
    const json::value* visible = object->if_contains("visible");
    const json::value* blink = object->if_contains("blink");
    message.visible = visible != nullptr && visible->is_bool() && visible->get_bool();
    message.blink = blink != nullptr && blink->is_bool() && blink->get_bool();
    return message;
}

/// The form version: an integer of at least 1, also as a text of digits.
void checkVersion(const json::value* version)
{
    if (absent(version)) return;
    std::optional<double> number;
    if (const json::string* s = version->if_string()) {
        // Digits only, so "1.5", "-1" and " 2" leave number empty and are refused below.
        if (!s->empty() && std::all_of(s->begin(), s->end(), [](char c) { return c >= '0' && c <= '9'; })) {
            number = numberFromText(*s);
        }
    } else {
        number = numberOf(*version);
    }
    if (!number || *number < 1 || *number != std::trunc(*number)) {
        throw Unreadable("The schedule has an unknown form version.");
    }
}

ScheduleRead readOrThrow(const json::value& raw)
{
    ScheduleRead read;
    read.ok = true;
    if (raw.is_null() || (raw.is_array() && raw.get_array().empty())) return read;
    json::object bare;
    const json::object* object = raw.if_object();
    if (raw.is_array()) {
        // Wrapping a bare list lets both forms take the same path. The wrapper is declared outside
        // this block because object points to it until the end.
        bare["items"] = raw;
        object = &bare;
    }
    if (object == nullptr) throw Unreadable("The schedule is " + describe(raw) + ", not a schedule.");
    checkVersion(object->if_contains("version"));
    Schedule& schedule = read.schedule;
    const json::value* items = object->if_contains("items");
    if (!absent(items) && !items->is_array()) {
        throw Unreadable("The schedule's items are " + describe(*items) + ", not a list.");
    }
    schedule.title = text(object->if_contains("title"), "The schedule title");
    if (!absent(items)) {
        std::set<std::string> used;
        const json::array& list = items->get_array();
        for (std::size_t i = 0; i < list.size(); ++i) schedule.items.push_back(readItem(list[i], i, used));
    }
    schedule.message = readMessage(object->if_contains("message"));
    const json::value* blackout = object->if_contains("blackout");
    schedule.blackout = blackout != nullptr && blackout->is_bool() && blackout->get_bool();
    // An unusable run does not reject the schedule; its reason is kept in runProblem for the
    // callers to act on.
    RunRead run = readRun(object->if_contains("run"), itemIds(schedule.items));
    schedule.run = std::move(run.run);
    schedule.runProblem = std::move(run.problem);
    const json::value* date = object->if_contains("date");
    // An invalid date is dropped without an error, and the schedule then has none.
    if (date != nullptr && date->is_string() && isDateText(date->get_string())) {
        schedule.date = std::string(date->get_string());
    }
    const json::value* zone = object->if_contains("timeZone");
    if (zone != nullptr && zone->is_string() && isKnownZone(zone->get_string())) {
        schedule.timeZone = std::string(zone->get_string());
    }
    return read;
}

}  // namespace

ScheduleRead readSchedule(const json::value& raw)
{
    try {
        return readOrThrow(raw);
    } catch (const Unreadable& fault) {
        // A new result is built, so nothing of a half-read schedule gets out and ok stays false.
        ScheduleRead read;
        read.error = fault.what();
        return read;
    }
}

std::optional<int> parseStart(const json::value* value)
{
    const json::string* s = value != nullptr ? value->if_string() : nullptr;
    if (s == nullptr) return std::nullopt;
    return parseStart(std::string_view(*s));
}

std::vector<std::string> itemIds(const std::vector<Item>& items)
{
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const Item& item : items) ids.push_back(item.id);
    return ids;
}

}  // namespace marvolt::show
