/*
 * Turns the running state into its JSON wire form and back, and checks it on the way in. Reading
 * is all or nothing for what decides the timing: a faulty mode, instant, amount or timer throws
 * Unusable, which readRun catches and answers with a plain clock and a message. Lesser members
 * such as labels, targets and single actual starts fall back or are skipped instead. Members with
 * unknown names travel through extra and are written back. checkRunAt is a separate step after
 * reading, because it needs the shared time.
 */
#include "marvolt/show/RunState.hpp"

#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/show/Numbers.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace marvolt::show {

std::string_view nameOf(Mode mode)
{
    return mode == Mode::Cue ? "cue" : "clock";
}

std::string_view nameOf(TimerKind kind)
{
    // Up leaves the switch for the return below, so every path gives a name.
    switch (kind) {
    case TimerKind::Down:
        return "down";
    case TimerKind::Until:
        return "until";
    case TimerKind::Up:
        break;
    }
    return "up";
}

std::optional<TimerKind> timerKindNamed(std::string_view name)
{
    // Comparing through nameOf keeps reading and writing in step; a new kind must be added to this
    // list to be readable.
    for (const TimerKind kind : {TimerKind::Down, TimerKind::Until, TimerKind::Up}) {
        if (nameOf(kind) == name) return kind;
    }
    return std::nullopt;
}

namespace json = boost::json;

namespace {

// Must name each member that writeRun sets. One left out would be read into extra as well, and its
// old value would then overwrite the new one on writing.
constexpr std::string_view kRunKeys[] = {"revision", "mode",    "item",   "started", "held",
                                         "pausedMs", "addedMs", "actual", "timer"};
// The same rule holds here for the timer's members.
constexpr std::string_view kTimerKeys[] = {"kind", "label",    "lengthMs", "until", "started",
                                           "held", "pausedMs", "show",     "to"};

/// A fault that makes the run unusable.
struct Unusable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Copies the members whose names are not in known; N is deduced from the array, so the key lists
// can grow freely.
template <std::size_t N>
json::object rest(const json::object& object, const std::string_view (&known)[N])
{
    json::object out;
    for (const auto& member : object) {
        if (std::find(std::begin(known), std::end(known), member.key()) == std::end(known)) {
            out.emplace(member.key(), member.value());
        }
    }
    return out;
}

// Missing and null mean no instant, but anything else that is not a readable time text throws, a
// plain number included. The text in what names the member in the message.
std::optional<Millis> instant(const json::value* value, const std::string& what)
{
    if (absent(value)) return std::nullopt;
    const json::string* text = value->if_string();
    const std::optional<Millis> ms = text != nullptr ? parseInstant(*text) : std::nullopt;
    if (!ms) throw Unusable(what + " is not a time: " + json::serialize(*value));
    return ms;
}

// A missing amount counts as 0. A number must be finite and within the longest span either way, so
// an added time may be negative unless nonNegative is set.
double amount(const json::value* value, const std::string& what, bool nonNegative = false)
{
    if (absent(value)) return 0;
    const std::optional<double> number = numberOf(*value);
    if (!number || !std::isfinite(*number)) throw Unusable(what + " is not a number: " + json::serialize(*value));
    if (nonNegative && *number < 0) throw Unusable(what + " is negative: " + numberText(*number));
    if (std::fabs(*number) > limits::kLongestSpanMs) {
        throw Unusable(what + " is beyond 7 days: " + numberText(*number));
    }
    return *number;
}

// A missing value or one that is not a text matches nothing: a run without a mode is refused,
// while a timer without a show goes to the stage.
bool isOneOf(const json::value* value, std::initializer_list<std::string_view> names)
{
    const json::string* text = value != nullptr ? value->if_string() : nullptr;
    return text != nullptr && std::find(names.begin(), names.end(), std::string_view(*text)) != names.end();
}

/// The timer's targets: a list of texts; anything else reaches every display.
std::vector<std::string> targetsOf(const json::value* raw)
{
    std::vector<std::string> targets;
    const json::array* list = raw != nullptr ? raw->if_array() : nullptr;
    if (list == nullptr) return targets;
    for (const json::value& name : *list) {
        // Other entries are skipped, so a list of "a" and 5 gives just "a".
        if (name.is_string()) targets.emplace_back(name.get_string());
    }
    return targets;
}

// Reads the members first and checks how they fit together at the end. Only an absent timer gives
// empty; a faulty one makes the whole run unusable.
std::optional<Timer> readTimer(const json::value* raw)
{
    if (absent(raw)) return std::nullopt;
    const json::object* object = raw->if_object();
    if (object == nullptr) throw Unusable("the timer is not an object");
    const json::value* kind = object->if_contains("kind");
    const std::optional<TimerKind> named =
        kind != nullptr && kind->is_string() ? timerKindNamed(kind->get_string()) : std::nullopt;
    if (!named) {
        throw Unusable("the timer has an unknown kind: " + (kind ? json::serialize(*kind) : std::string("undefined")));
    }
    Timer timer;
    timer.kind = *named;
    const json::value* label = object->if_contains("label");
    timer.label = label != nullptr && label->is_string() ? std::string(label->get_string()) : std::string();
    // Only a countdown has its length read. For the other kinds it stays 0, and a bad value there
    // does no harm.
    if (timer.kind == TimerKind::Down)
        timer.lengthMs = amount(object->if_contains("lengthMs"), "the timer\u2019s length", true);
    if (timer.kind == TimerKind::Until) timer.until = instant(object->if_contains("until"), "the timer\u2019s end");
    timer.started = instant(object->if_contains("started"), "the timer\u2019s start");
    timer.held = instant(object->if_contains("held"), "the timer\u2019s hold");
    timer.pausedMs = amount(object->if_contains("pausedMs"), "the timer\u2019s held time", true);
    timer.show = isOneOf(object->if_contains("show"), {"backstage"}) ? "backstage" : "stage";
    timer.to = targetsOf(object->if_contains("to"));
    timer.extra = rest(*object, kTimerKeys);
    // instant gives empty for a missing end without complaint, so the need for one is checked
    // here.
    if (timer.kind == TimerKind::Until && !timer.until) throw Unusable("the timer has no end time");
    if (timer.held && !timer.started) throw Unusable("the timer is held but was never started");
    return timer;
}

/// A count: an integer (also written 5.0) of at least zero.
std::optional<std::int64_t> countOf(const json::value& value)
{
    const std::optional<double> number = numberOf(value);
    // 5 and 5.0 pass; 5.5, -1 and the text "5" do not. The upper limit also keeps the cast below
    // within the integer's range.
    if (!number || *number < 0 || *number != std::trunc(*number) || *number > static_cast<double>(kLastRevision)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

bool contains(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Writes null for an empty instant, which instant reads back as empty.
json::value textOrNull(const std::optional<Millis>& ms)
{
    return ms ? json::value(instantText(*ms)) : json::value(nullptr);
}

// Builds the run member by member, then checks the rules between them. The revision comes from
// readRun, which needs it even when this throws.
Run readOrThrow(const json::object& raw, std::int64_t revision, const std::vector<std::string>& itemIds)
{
    // A missing revision is fine and counts as 0, but one that is present must be a count, so null
    // is refused.
    if (const json::value* given = raw.if_contains("revision"); given != nullptr && !countOf(*given)) {
        throw Unusable("its revision is not a count: " + json::serialize(*given));
    }
    const json::value* mode = raw.if_contains("mode");
    if (!isOneOf(mode, {"clock", "cue"})) {
        throw Unusable("unknown mode " + (mode ? json::serialize(*mode) : std::string("null")));
    }
    Run run;
    run.revision = revision;
    run.mode = mode->get_string() == "cue" ? Mode::Cue : Mode::Clock;
    const json::value* item = raw.if_contains("item");
    if (!absent(item)) {
        // An id may be written as a number; 12 becomes "12", the form in which it is compared with
        // the item ids.
        if (const std::optional<double> number = numberOf(*item)) {
            run.item = numberText(*number);
        } else if (const json::string* text = item->if_string()) {
            run.item = std::string(*text);
        } else {
            throw Unusable("the running item is not an id");
        }
    }
    run.started = instant(raw.if_contains("started"), "the start");
    run.held = instant(raw.if_contains("held"), "the hold");
    run.pausedMs = amount(raw.if_contains("pausedMs"), "the held time", true);
    run.addedMs = amount(raw.if_contains("addedMs"), "the added time");
    run.timer = readTimer(raw.if_contains("timer"));
    run.extra = rest(raw, kRunKeys);
    // Actual starts are history, so a bad time or an unknown id costs only that entry and not the
    // run.
    if (const json::value* actual = raw.if_contains("actual"); actual != nullptr && actual->is_object()) {
        for (const auto& entry : actual->get_object()) {
            const json::string* text = entry.value().if_string();
            const std::optional<Millis> ms = text != nullptr ? parseInstant(*text) : std::nullopt;
            const std::string id(entry.key());
            if (ms && contains(itemIds, id)) setActual(run, id, *ms);
        }
    }
    // By cue, the timing hangs on this item, so its loss is a fault. On the clock it only marks
    // the point reached and can be dropped.
    if (run.item && !contains(itemIds, *run.item)) {
        if (run.mode == Mode::Cue) throw Unusable("the running item \"" + *run.item + "\" is not in the schedule");
        run.item.reset();  // the item reached on the clock is gone: nothing to hold on to
        run.started.reset();
    }
    // This holds after the last item too: GO stores the instant of the end as the start.
    if (run.mode == Mode::Cue && !run.started) throw Unusable("the running item has no start");
    if (run.mode == Mode::Clock && run.held) throw Unusable("the clock cannot be held");
    // Equal instants pass, as an item can be held at the moment it starts.
    if (run.held && run.started && *run.held < *run.started) throw Unusable("it was held before it started");
    return run;
}

}  // namespace

Run clockRun(std::int64_t revision)
{
    Run run;
    run.revision = revision;
    return run;
}

RunRead readRun(const json::value* raw, const std::vector<std::string>& itemIds)
{
    if (absent(raw)) return {clockRun(), std::nullopt};
    const json::object* object = raw->if_object();
    const json::value* given = object != nullptr ? object->if_contains("revision") : nullptr;
    // Read before the try, so that the count survives a fault: revision 7 with an unknown mode
    // gives the clock at revision 7, and the next change makes it 8. A bad revision becomes 0 here
    // and is reported by readOrThrow.
    const std::int64_t revision = given != nullptr ? countOf(*given).value_or(0) : 0;
    try {
        if (object == nullptr) throw Unusable("it is not an object");
        return {readOrThrow(*object, revision, itemIds), std::nullopt};
    } catch (const Unusable& fault) {
        return {clockRun(revision), std::string("The running state can\u2019t be used: ") + fault.what() + "."};
    }
}

json::object writeRun(const Run& run)
{
    json::object actual;
    for (const auto& [id, ms] : run.actual) actual[id] = instantText(ms);
    json::object out;
    out["revision"] = run.revision;
    out["mode"] = nameOf(run.mode);
    out["item"] = run.item ? json::value(*run.item) : json::value(nullptr);
    out["started"] = textOrNull(run.started);
    out["held"] = textOrNull(run.held);
    out["pausedMs"] = numberValue(run.pausedMs);
    out["addedMs"] = numberValue(run.addedMs);
    out["actual"] = std::move(actual);
    if (run.timer) {
        const Timer& t = *run.timer;
        json::object timer;
        timer["kind"] = nameOf(t.kind);
        timer["label"] = t.label;
        timer["lengthMs"] = numberValue(t.lengthMs);
        timer["until"] = textOrNull(t.until);
        timer["started"] = textOrNull(t.started);
        timer["held"] = textOrNull(t.held);
        timer["pausedMs"] = numberValue(t.pausedMs);
        timer["show"] = t.show;
        // Left out when empty, which targetsOf reads back as every display.
        if (!t.to.empty()) timer["to"] = json::value_from(t.to);
        for (const auto& member : t.extra) timer[member.key()] = member.value();
        out["timer"] = std::move(timer);
    } else {
        out["timer"] = nullptr;
    }
    // Goes last, yet cannot replace a member set above, because rest took out the known names.
    for (const auto& member : run.extra) out[member.key()] = member.value();
    return out;
}

std::optional<std::string> checkRunAt(const Run& run, Millis now)
{
    // The actual starts are not looked at; only instants that the run or its timer still counts
    // with are. Empty ones are passed over below.
    const std::optional<Millis> instants[] = {run.started, run.held, run.timer ? run.timer->started : std::nullopt,
                                              run.timer ? run.timer->held : std::nullopt,
                                              run.timer ? run.timer->until : std::nullopt};
    for (const std::optional<Millis>& ms : instants) {
        if (ms && std::fabs(*ms - now) > kMaxAwayMs) {
            // Rounded for the message only: 2.6 days away reads as 3, while the check above uses
            // the exact distance.
            const double days = roundHalfUp(std::fabs(*ms - now) / kDayMs);
            // Relies on instantText beginning with a ten-character date, one separator and the
            // time to the minute; the separator at index 10 becomes a space.
            std::string shown = instantText(*ms).substr(0, 16);
            shown[10] = ' ';
            return "The running state can\u2019t be used: it holds a time " + numberText(days) + " days from now (" +
                   shown + " UTC).";
        }
    }
    return std::nullopt;
}

// The pointer leads into run.actual, so it must not be kept across setActual, which may append and
// move the entries.
const Millis* actualOf(const Run& run, const std::string& id)
{
    for (const auto& entry : run.actual) {
        if (entry.first == id) return &entry.second;
    }
    return nullptr;
}

// A known id is changed in place and a new one goes to the end, so each id set this way appears
// once and a restart keeps its position.
void setActual(Run& run, const std::string& id, Millis at)
{
    for (auto& entry : run.actual) {
        if (entry.first == id) {
            entry.second = at;
            return;
        }
    }
    run.actual.emplace_back(id, at);
}

}  // namespace marvolt::show
