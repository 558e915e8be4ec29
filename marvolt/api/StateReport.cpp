/*
 * Builds the JSON report of the show from the settings, the stored schedule and the client list.
 * stateReport has show::showAt work out one Show for the given time, and the helpers derive the
 * current item, the next item and the timer from it, so the times in a report belong to the same
 * instant. Each top-level key is set in every report, with null where there is nothing to tell.
 */
#include "marvolt/api/StateReport.hpp"

#include "marvolt/channel/Hub.hpp"
#include "marvolt/registry/ClientList.hpp"
#include "marvolt/settings/Config.hpp"
#include "marvolt/show/Numbers.hpp"
#include "marvolt/show/ShowAt.hpp"
#include "marvolt/show/ShowView.hpp"

#include <boost/json/value.hpp>

namespace marvolt::api {

namespace json = boost::json;

namespace {

json::value whole(double ms)
{
    // As an int64 the value is written as plain digits; Boost.JSON writes a double with an
    // exponent.
    return static_cast<std::int64_t>(show::roundHalfUp(ms));
}

json::value wholeOrNull(const std::optional<double>& ms)
{
    return ms ? whole(*ms) : json::value(nullptr);
}

json::object itemOf(const show::Item& item, int index)
{
    return {{"index", index}, {"id", item.id}, {"title", item.title}, {"speaker", item.speaker}};
}

json::value currentOf(const show::Show& show)
{
    const auto& items = show.read->schedule.items;
    // This check comes before t.index is used as a subscript below.
    if (!show::currentItem(items, show.timing)) return nullptr;
    const show::Timing& t = show.timing;
    json::object current = itemOf(items[static_cast<std::size_t>(t.index)], t.index);
    // "ended" is reported as overtime too: with an overtimeMs of 4000 the item shows remainingMs
    // 0, overtimeMs 4000 and phase "overtime".
    const bool over = t.phase == "overtime" || t.phase == "ended";
    // An item without an end (the last one, without a duration) has no remaining time.
    current["remainingMs"] = over ? json::value(0) : wholeOrNull(t.remainingMs);
    current["overtimeMs"] = over ? wholeOrNull(t.overtimeMs) : json::value(0);
    current["elapsedMs"] = wholeOrNull(t.elapsedMs);
    // Overtime wins over a warning level, so "warning" appears only while the item still has its
    // time.
    current["phase"] = over ? "overtime" : t.level == "warning" ? "warning" : "running";
    return current;
}

json::value nextOf(const show::Show& show)
{
    const show::Timing& t = show.timing;
    // A negative index cannot be used as a subscript, and without a time until the start there is
    // nothing to count down.
    if (t.nextIndex < 0 || !t.untilNextMs) return nullptr;
    json::object next = itemOf(show.read->schedule.items[static_cast<std::size_t>(t.nextIndex)], t.nextIndex);
    next["startsInMs"] = whole(*t.untilNextMs);
    return next;
}

json::value timerOf(const show::Show& show)
{
    if (!show.timer) return nullptr;
    // show.timer holds the computed times, run.timer the stored kind, label and show flag; this
    // relies on the first being set only when the second is.
    const show::Timer& timer = *show.read->schedule.run.timer;
    json::object out{{"kind", show::nameOf(timer.kind)}, {"label", timer.label}};
    // Just one of remainingMs and elapsedMs is present, so a reader can tell by the key whether
    // the timer counts down or up.
    if (show.timer->remainingMs) {
        out["remainingMs"] = whole(*show.timer->remainingMs);
    } else {
        out["elapsedMs"] = whole(show.timer->elapsedMs);
    }
    out["held"] = show.timer->held;
    out["running"] = show.timer->running;
    out["show"] = timer.show;
    return out;
}

json::object displaysOf(const registry::ClientList& list)
{
    std::int64_t connected = 0;
    // Disconnected clients stay in the list: five entries, two of them disconnected, give
    // connected 3 and known 5.
    for (const auto& client : list.clients) connected += client->disconnected ? 0 : 1;
    return {{"connected", connected}, {"known", static_cast<std::int64_t>(list.clients.size())}};
}

}  // namespace

json::object stateReport(const channel::Hub& hub, show::Millis now, std::shared_ptr<const show::ScheduleRead> read)
{
    const json::object& settings = hub.config.get();
    // read is given up here; from now on the schedule is reached through show.read, which also
    // keeps the reference below valid.
    const show::Show show = show::showAt(settings, now, std::move(read));
    const show::Schedule& schedule = show.read->schedule;
    json::object state;
    state["now"] = whole(now);
    state["mode"] = show::nameOf(show.timing.mode);
    state["held"] = show.timing.held;
    state["current"] = currentOf(show);
    state["next"] = nextOf(show);
    state["lateness"] = show::latenessValue(show);
    state["offsetMinutes"] = show::numberValue(show.offsetMin);
    state["warnMinutes"] = show::numberValue(show.warnMin);
    state["message"] = {
        {"text", schedule.message.text}, {"visible", schedule.message.visible}, {"blink", schedule.message.blink}};
    state["blackout"] = schedule.blackout;
    state["timer"] = timerOf(show);
    state["displays"] = displaysOf(hub.clientList);
    const json::value* version = settings.if_contains("version");
    state["version"] = version != nullptr ? *version : json::value(nullptr);
    state["title"] = schedule.title;
    state["revision"] = schedule.run.revision;
    // A schedule that could not be read takes precedence over a problem of the run, so only one is
    // reported. The other keys are filled in either way.
    state["problem"] = !show.read->ok    ? json::value(show.read->error)
                       : show.runProblem ? json::value(*show.runProblem)
                                         : json::value(nullptr);
    return state;
}

}  // namespace marvolt::api
