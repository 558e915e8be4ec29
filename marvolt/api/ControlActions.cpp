/*
 * Turns an action's name and parameters into a change of the show or a message to displays.
 * performAction finds the name in kActions, works out the show at the shared second into a Stage
 * and calls the action's function. That function gets the next running state from the show
 * namespace, or edits the schedule itself, and hands it to storeSchedule, which saves it and tells
 * the displays after a successful write. Messages and blackouts for chosen displays change the
 * cues instead. Refusals are thrown as BadParameter or Conflict and come back as 400 or 409.
 */
#include "marvolt/api/ControlActions.hpp"

#include "marvolt/api/ActionParameters.hpp"
#include "marvolt/channel/Broadcasts.hpp"
#include "marvolt/channel/Delivery.hpp"
#include "marvolt/channel/DisplayChoices.hpp"
#include "marvolt/channel/Envelope.hpp"
#include "marvolt/channel/Hub.hpp"
#include "marvolt/channel/PeriodicTasks.hpp"
#include "marvolt/channel/RunHistory.hpp"
#include "marvolt/channel/SharedClock.hpp"
#include "marvolt/channel/TargetedCues.hpp"
#include "marvolt/access/DisplayIdentities.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/registry/ClientList.hpp"
#include "marvolt/settings/Config.hpp"
#include "marvolt/settings/SettingsWriter.hpp"
#include "marvolt/show/ItemTexts.hpp"
#include "marvolt/show/Numbers.hpp"
#include "marvolt/show/ShowAt.hpp"
#include "marvolt/show/StoredRun.hpp"
#include "marvolt/show/Targets.hpp"
#include "marvolt/show/ZoneClock.hpp"

#include <boost/json/value.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace marvolt::api {

namespace json = boost::json;
using show::RunChange;

namespace {

/// The largest time an action gives or moves by: a day.
constexpr double kDaySeconds = 86400;
// The same day in minutes, the bound for the schedule offset.
constexpr double kDayMinutes = 1440;

/// An action that cannot apply now.
struct Conflict {
    std::string why;
};

/// The stored schedule and the show now, for one action.
struct Stage {
    // What one action works with. The show is worked out once before the action, and no action
    // sets it again, so code that needs the schedule as stored reads it from hub.config.
    channel::Hub& hub;
    const ActionParameters& parameters;
    show::Show show;
    bool withinBudget;  ///< false: what it sends to every display is merged, as for a page past its budget

    const show::Run& run() const { return show.run; }
    show::RunContext context() const { return show.context(); }
};

/// The stored schedule in the page's written form (version 2, with its zone), so that a
/// version 1 schedule or an empty one becomes what a page would send.
json::object writableSchedule(const json::value& stored)
{
    json::object schedule;
    if (const json::object* object = stored.if_object()) {
        // The whole object is copied, so members that are not touched below, such as the run, pass
        // through as they are.
        schedule = *object;
    } else if (stored.is_array() && !stored.get_array().empty()) {
        // A bare array is the list of items itself. An empty one needs no case of its own, as the
        // missing items are filled in below.
        schedule["items"] = stored;
    }
    schedule["version"] = 2;
    const json::value* zone = schedule.if_contains("timeZone");
    // A zone that is missing, not a text or not known gives way to the server's zone; a known one
    // is kept.
    if (zone == nullptr || !zone->is_string() || !show::isKnownZone(zone->get_string())) {
        schedule["timeZone"] = show::serverZone();
    }
    if (!schedule.contains("items")) schedule["items"] = json::array();
    if (!schedule.contains("message")) schedule["message"] = {{"text", ""}, {"visible", false}, {"blink", false}};
    if (!schedule.contains("blackout")) schedule["blackout"] = false;
    return schedule;
}

/// Saves the settings, then tells every display of what once the file holds it, as a
/// display's change does (and once for the changes that one write saved).
/// Sends what to every display now, or merged at the end of the period when past the budget.
void tellAll(channel::Hub& hub, channel::Shared what, bool withinBudget)
{
    if (withinBudget) {
        channel::broadcastNow(hub, what);
    } else {
        hub.broadcasts.merge(hub, what);
    }
}

void saveThenTell(const Stage& stage, channel::Shared what)
{
    channel::Hub& hub = stage.hub;
    // The callback holds the hub by reference and the rest by value. It takes nothing from stage,
    // which is a local of performAction and may be gone when the write ends.
    hub.writer.save([&hub, what, within = stage.withinBudget](bool saved) {
        // A failed write tells nobody. The count of finished writes lets the callbacks of one
        // write be told from those of the next, so that several changes saved together are sent
        // once.
        if (saved && hub.broadcasts.firstAfterWrite(what, hub.writer.finishedWrites())) tellAll(hub, what, within);
    });
}

/// Stores the schedule and sends it to every display, as a schedule_update does for the others.
void storeSchedule(const Stage& stage, json::value schedule)
{
    // The configuration has the new schedule at once, before it is written: performAction reads it
    // back right after the action, and the next action builds on it. The displays hear of it
    // later, after the write.
    stage.hub.config.put("schedule", std::move(schedule));
    saveThenTell(stage, channel::Shared::Schedule);
}

/// Stores the new run, or says why the action does not apply.
void applyRun(Stage& stage, const RunChange& next, std::string_view why)
{
    // An empty change means that the action does not apply. The show functions give no reason with
    // it, so the caller passes the one to report.
    if (!next) throw Conflict{std::string(why)};
    // A run may carry the last revision itself; one past it is refused, and nothing is stored.
    if (next->revision > show::kLastRevision) throw Conflict{"the running state has reached its last revision"};
    // Starts from the schedule as stored and replaces just the run, so the items, the message and
    // the blackout stay as they were.
    json::object schedule = writableSchedule(stage.hub.config.get().at("schedule"));
    schedule["run"] = show::writeRun(*next);
    storeSchedule(stage, std::move(schedule));
}

// The reason for actions that need a running item: an empty schedule is named first, since nothing
// could run in it.
std::string_view noItemWhy(const Stage& stage)
{
    return stage.show.read->schedule.items.empty() ? "the schedule has no items" : "no item is running";
}

void go(Stage& stage)
{
    const auto& items = stage.show.read->schedule.items;
    // With items present, the refusal is put down to the end of the show, as GO also starts a show
    // that is not yet running.
    applyRun(stage, show::go(stage.run(), stage.context()),
             items.empty() ? "the schedule has no items" : "the show has ended: there is no item after the last");
}

void previous(Stage& stage)
{
    applyRun(stage, show::previous(stage.run(), stage.context()), noItemWhy(stage));
}

void hold(Stage& stage)
{
    // This picks the reason alone; whether the show can be held is for show::hold to decide. The
    // held time is looked at in cue mode only, so on the clock a refusal is explained by the
    // missing item.
    const bool held = stage.run().mode == show::Mode::Cue && stage.run().held.has_value();
    applyRun(stage, show::hold(stage.run(), stage.context()), held ? "the show is held already" : noItemWhy(stage));
}

void resume(Stage& stage)
{
    applyRun(stage, show::resume(stage.run(), stage.context()), "the show is not held");
}

void toggleHold(Stage& stage)
{
    applyRun(stage, show::toggleHold(stage.run(), stage.context()), "no item and no timer is running");
}

void add(Stage& stage)
{
    const std::optional<double> seconds = stage.parameters.number("seconds", -kDaySeconds, kDaySeconds);
    if (!seconds) throw BadParameter("seconds", "missing");
    // Seconds may have fractions and become whole milliseconds: 1.5 gives 1500, and -0.25 gives
    // -250.
    const RunChange next = show::addTime(stage.run(), stage.context(), show::roundHalfUp(*seconds * 1000));
    // A trial with 0 ms, whose result is thrown away, tells two refusals apart: if 0 could be
    // added, an item is running and it was the amount that was refused.
    const bool running = show::addTime(stage.run(), stage.context(), 0).has_value();
    applyRun(stage, next, running ? "the running item would have more than 7 days added or taken" : noItemWhy(stage));
}

void goTo(Stage& stage)
{
    const auto& items = stage.show.read->schedule.items;
    std::string id;
    // The id wins when both are given, and the index is then not read. An unknown id is a bad
    // parameter (400), not a conflict, and is found before the run is touched.
    if (const std::optional<std::string> given = stage.parameters.name("id")) {
        if (std::none_of(items.begin(), items.end(), [&](const show::Item& item) { return item.id == *given; })) {
            throw BadParameter("id", "no item has this id");
        }
        id = *given;
    } else if (const std::optional<double> index = stage.parameters.number("index", 0, 1e9)) {
        // The range given to number() still lets fractions and large values through. With 3 items,
        // 2 passes while 2.5 and 3 are refused; with none, even 0 is refused. Only then is the
        // cast below within the list.
        if (*index != std::trunc(*index) || *index >= static_cast<double>(items.size())) {
            throw BadParameter("index", "no item has this index (the first is 0)");
        }
        id = items[static_cast<std::size_t>(*index)].id;
    } else {
        throw BadParameter("id", "give the item's id or index");
    }
    applyRun(stage, show::jump(stage.run(), stage.context(), id), "the item cannot start");
}

void backToClock(Stage& stage)
{
    applyRun(stage, show::backToClock(stage.run()), "the show runs on the clock already");
}

/// The offset, as the page's buttons set it: the item running on the clock is kept as reached
/// first, then the setting changes for every display.
void offset(Stage& stage)
{
    const std::optional<double> minutes = stage.parameters.number("minutes", -kDayMinutes, kDayMinutes);
    const std::optional<double> by = stage.parameters.number("by", -kDayMinutes, kDayMinutes);
    // The two has_value() results are equal when both are given or neither is, so exactly one
    // passes.
    if (minutes.has_value() == by.has_value()) throw BadParameter("minutes", "give minutes, or by for a change");
    // Rounded to hundredths of a minute: an offset of 5 changed by 0.256 gives 5.256, which
    // becomes 525.6, then 526, then 5.26.
    const double value = show::roundHalfUp((minutes ? *minutes : stage.show.offsetMin + *by) * 100) / 100;
    // A given minutes value is within a day already, so this concerns a sum: 1400 changed by 100
    // would be 1500, past 1440.
    if (std::fabs(value) > kDayMinutes) throw BadParameter("by", "the offset would be more than a day");
    // This has to come before the offset is put, since the item reached depends on the offset
    // still in force. A run with a problem is left alone and the offset changes all the same. If
    // applyRun refuses, its exception also keeps the offset as it was.
    if (!stage.show.runProblem) {
        if (const RunChange kept = show::keepReached(stage.run(), stage.context())) applyRun(stage, kept, {});
    }
    stage.hub.config.put("scheduleOffset", show::numberValue(value));
    saveThenTell(stage, channel::Shared::Config);
}

bool isKnownDisplay(const channel::Hub& hub, const std::string& handle)
{
    // A display that is not in the list is still known if an identity is kept for it. Without an
    // identity store the list alone decides. No proof is passed, as only the answer Unknown
    // matters here.
    return hub.clientList.getClient(json::value(handle)) != nullptr ||
           (hub.identities != nullptr && hub.identities->check(handle, {}) != access::ProofCheck::Unknown);
}

/// Who the action is for (`to`): roles and known displays; empty: every display.
std::vector<std::string> targetsOf(const Stage& stage)
{
    const json::value* to = stage.parameters.values().if_contains("to");
    // The empty list stands for every display, and the message and blackout actions then go by the
    // stored schedule instead of the cues.
    if (to == nullptr) return {};
    std::vector<std::string> targets;
    try {
        targets = show::readTargets(*to, stage.hub.limits.targets);
    } catch (const show::BadTargets& bad) {
        throw BadParameter("to", bad.what());
    }
    // One unknown target refuses the whole action. The callers ask for the targets before they
    // store or change anything, so no part of the action has been done by then.
    for (const std::string& target : targets) {
        if (!show::isRole(target) && !isKnownDisplay(stage.hub, target)) {
            throw BadParameter("to", "\"" + target +
                                         "\" is neither a role (stage, confidence, backstage, audience) nor a "
                                         "known display's id");
        }
    }
    return targets;
}

/// The cues for chosen displays, changed by change; the displays they reach are told.
template <typename Change>
void changeCues(Stage& stage, Change change)
{
    channel::TargetedCues* cues = stage.hub.cues;
    if (cues == nullptr) throw Conflict{"messages for chosen displays are not kept here"};
    // The counter is compared before and after, so a change that leaves the cues as they were
    // sends nothing. If change throws, the exception passes through and nobody is told. Unlike a
    // schedule, the cues are announced without waiting for a settings write.
    const std::size_t before = cues->changes();
    change(*cues);
    if (cues->changes() != before) tellAll(stage.hub, channel::Shared::Cues, stage.withinBudget);
}

void timer(Stage& stage)
{
    const ActionParameters& p = stage.parameters;
    show::TimerRequest request;
    request.label = p.text("label").value_or("");
    const std::string where = p.text("show").value_or("stage");
    if (where != "stage" && where != "backstage") throw BadParameter("show", "stage or backstage");
    request.show = where;
    request.to = targetsOf(stage);
    // The three kinds of timer are read first and counted below, so that a request naming two of
    // them is refused instead of one quietly winning.
    const std::optional<double> seconds = p.number("seconds", 0, limits::kLongestSpanMs / 1000);
    const std::optional<std::string> until = p.text("until");
    const bool up = p.flag("up").value_or(false);
    // Exactly one must be given. An up that is false counts as not given: seconds 90 with up false
    // makes 1 and passes, while up false alone makes 0 and is refused.
    if (int(seconds.has_value()) + int(until.has_value()) + int(up) != 1) {
        throw BadParameter("seconds", "give seconds (a countdown), until (HH:MM) or up (a count-up)");
    }
    if (seconds) {
        request.kind = show::TimerKind::Down;
        request.lengthMs = show::roundHalfUp(*seconds * 1000);
    } else if (until) {
        const std::optional<int> at = show::parseStart(std::string_view(*until));
        if (!at) throw BadParameter("until", "not a time of day (HH:MM, HH:MM:SS or 9:30 PM)");
        request.kind = show::TimerKind::Until;
        // The time of day is turned into an instant here, from the moment of the action, and the
        // request carries that instant, not the time of day.
        request.until = show::timeOfDayInstant(*at, stage.show.now, stage.show.nowWall);
    } else {
        request.kind = show::TimerKind::Up;
    }
    applyRun(stage, show::timerSet(stage.run(), stage.context(), request), "the timer cannot start");
}

void timerHold(Stage& stage)
{
    applyRun(stage, show::timerHold(stage.run(), stage.context()), "no timer is running");
}

void timerResume(Stage& stage)
{
    applyRun(stage, show::timerStart(stage.run(), stage.context()), "no timer is held or waiting");
}

void timerToggle(Stage& stage)
{
    const auto& timer = stage.run().timer;
    // A timer runs when it has started and is not held. One that is waiting or held goes to
    // timerStart instead, which serves for both starting and resuming.
    const bool running = timer && timer->started && !timer->held;
    applyRun(stage,
             running ? show::timerHold(stage.run(), stage.context()) : show::timerStart(stage.run(), stage.context()),
             "there is no timer");
}

void timerReset(Stage& stage)
{
    applyRun(stage, show::timerReset(stage.run(), stage.context()), "there is no timer");
}

void timerShow(Stage& stage)
{
    const std::optional<std::string> where = stage.parameters.text("show");
    // The place has to be given here, whereas timer falls back to stage without it.
    if (!where || (*where != "stage" && *where != "backstage")) throw BadParameter("show", "stage or backstage");
    applyRun(stage, show::timerShow(stage.run(), *where), "there is no timer");
}

/// Back to the running state before the last transport or timer action; each undo goes one
/// further back, and is itself a change of the running state.
void undo(Stage& stage)
{
    channel::RunHistory* history = stage.hub.history;
    if (history == nullptr || history->size() == 0) throw Conflict{"there is nothing to undo"};
    // The earlier state comes back under a new revision, not its own, so that a sender who saw the
    // present state now counts as behind: at revision 41, a state kept from 40 returns as 42.
    const std::int64_t revision = stage.run().revision + 1;
    // Checked before takeLast, which removes the entry: a refusal here leaves the history whole.
    if (revision > show::kLastRevision) throw Conflict{"the running state has reached its last revision"};
    // The undo is not itself kept for Undo (its entry in kActions is not undoable), so a second
    // undo takes the next older state and does not bring back the first.
    json::object run = *history->takeLast();
    run["revision"] = revision;
    json::object schedule = writableSchedule(stage.hub.config.get().at("schedule"));
    schedule["run"] = std::move(run);
    storeSchedule(stage, std::move(schedule));
}

void timerDismiss(Stage& stage)
{
    applyRun(stage, show::timerDismiss(stage.run()), "there is no timer");
}

/// Stores a new message (or blackout) when it differs from the stored one.
void storeIfChanged(Stage& stage, json::object schedule)
{
    // The comparison is with the completed form from writableSchedule. A stored schedule that
    // lacks, say, its version or zone therefore differs even when the message is the same, and is
    // stored.
    if (json::value(schedule) == stage.hub.config.get().at("schedule")) return;
    storeSchedule(stage, std::move(schedule));
}

bool hasText(const std::string& text)
{
    // The character is taken as unsigned because std::isspace is undefined for negative values,
    // which the bytes of UTF-8 text beyond ASCII can have as plain char.
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return !std::isspace(c); });
}

void setMessage(Stage& stage, show::Message message)
{
    // Asked only of a message that is to show, so hiding works with an empty text too.
    if (message.visible && !hasText(message.text)) throw Conflict{"there is no message text to show"};
    json::object schedule = writableSchedule(stage.hub.config.get().at("schedule"));
    // The run keeps its revision, so a message does not make a sender's view of the running state
    // out of date.
    schedule["message"] = {{"text", message.text}, {"visible", message.visible}, {"blink", message.blink}};
    storeIfChanged(stage, std::move(schedule));
}

/// A message for chosen displays: shown to each of targets, or taken away.
void setTargetedMessage(Stage& stage, const std::vector<std::string>& targets, const show::Message& message)
{
    if (message.visible && !hasText(message.text)) throw Conflict{"there is no message text to show"};
    // Measured in bytes, not characters, so accented letters count more than once. A message being
    // hidden is not measured.
    if (message.visible && message.text.size() > stage.hub.limits.targetedMessageBytes) {
        throw BadParameter("text", "longer than " + std::to_string(stage.hub.limits.targetedMessageBytes) + " bytes");
    }
    changeCues(stage, [&](channel::TargetedCues& cues) {
        // Hiding needs just the targets; the text that came along is ignored.
        if (!message.visible) {
            cues.hideMessage(targets);
        } else if (!cues.showMessage(targets, {message.text, message.blink})) {
            throw Conflict{"more than " + std::to_string(stage.hub.limits.targets) + " targets would have a message"};
        }
    });
}

/// The message the action starts from: the stored one, shown or not.
show::Message storedMessage(const Stage& stage)
{
    return stage.show.read->schedule.message;
}

void message(Stage& stage)
{
    const ActionParameters& p = stage.parameters;
    // What the parameters leave out is taken from the stored message, also when the message goes
    // to chosen displays.
    show::Message next = storedMessage(stage);
    const std::optional<std::string> text = p.text("text");
    const std::optional<bool> visible = p.flag("visible");
    const std::optional<bool> blink = p.flag("blink");
    if (!text && !visible && !blink) throw BadParameter("text", "give text, visible or blink");
    if (text) next.text = *text;
    const std::vector<std::string> targets = targetsOf(stage);
    if (!targets.empty()) {
        // For chosen displays the message shows unless told otherwise, whatever the stored one does.
        next.visible = visible.value_or(true);
        if (blink) next.blink = *blink;
        setTargetedMessage(stage, targets, next);
        return;
    }
    // A new text shows the message unless visible says otherwise. With a hidden message stored,
    // text alone makes it visible, blink alone leaves it hidden, and text with visible false
    // stores the text unseen.
    next.visible = visible.value_or(text ? true : next.visible);
    if (blink) next.blink = *blink;
    setMessage(stage, next);
}

void messageShow(Stage& stage)
{
    show::Message next = storedMessage(stage);
    if (const std::optional<std::string> text = stage.parameters.text("text")) next.text = *text;
    if (const std::optional<bool> blink = stage.parameters.flag("blink")) next.blink = *blink;
    // Without a text parameter the stored text is shown; if that is blank, the action ends in a
    // conflict.
    next.visible = true;
    const std::vector<std::string> targets = targetsOf(stage);
    if (!targets.empty()) return setTargetedMessage(stage, targets, next);
    setMessage(stage, next);
}

void messageHide(Stage& stage)
{
    show::Message next = storedMessage(stage);
    // The text stays stored, so a later show without a text can bring the same message back.
    next.visible = false;
    const std::vector<std::string> targets = targetsOf(stage);
    if (!targets.empty()) return setTargetedMessage(stage, targets, next);
    setMessage(stage, next);
}

void messageToggle(Stage& stage)
{
    show::Message next = storedMessage(stage);
    const std::vector<std::string> targets = targetsOf(stage);
    if (!targets.empty()) {
        // Hides when all the targets have a message; if one of three lacks it, all three are shown
        // it, so a mixed group becomes uniform at the first press. With no cues kept, either value
        // ends in a refusal.
        next.visible = stage.hub.cues == nullptr || !stage.hub.cues->allHaveMessage(targets);
        return setTargetedMessage(stage, targets, next);
    }
    next.visible = !next.visible;
    setMessage(stage, next);
}

void blackout(Stage& stage)
{
    const json::value* on = stage.parameters.values().if_contains("on");
    // A missing or null value toggles, as does the text "toggle". Whatever else is given goes to
    // flag(), so its result is used below without a test for a missing value.
    const bool toggle = on == nullptr || on->is_null() || (on->is_string() && on->get_string() == "toggle");
    const std::vector<std::string> targets = targetsOf(stage);
    if (!targets.empty()) {
        changeCues(stage, [&](channel::TargetedCues& cues) {
            // A toggle for several targets turns them all black unless all are black already; with
            // one of two black, both become black, and the next toggle clears both.
            const bool next = toggle ? !cues.allBlackedOut(targets) : *stage.parameters.flag("on");
            if (!cues.setBlackout(targets, next)) {
                throw Conflict{"more than " + std::to_string(stage.hub.limits.targets) + " targets would be black"};
            }
        });
        return;
    }
    bool next = !stage.show.read->schedule.blackout;
    if (!toggle) next = *stage.parameters.flag("on");
    json::object schedule = writableSchedule(stage.hub.config.get().at("schedule"));
    schedule["blackout"] = next;
    storeIfChanged(stage, std::move(schedule));
}

bool nameIs(const registry::Client& client, const std::string& name)
{
    return client.name.is_string() && client.name.get_string() == name;
}

void identify(Stage& stage)
{
    const ActionParameters& p = stage.parameters;
    const std::optional<std::string> id = p.name("id");
    const std::optional<std::string> name = p.name("name");
    const std::optional<std::string> display = p.name("display");
    std::vector<registry::Client*> chosen;
    for (const auto& client : stage.hub.clientList.clients) {
        // Without a filter the connected displays are chosen. With one, offline displays match as
        // well, so that the checks below can tell an unknown display from one that is not
        // connected. Several filters widen the choice: a display that meets any of them is taken.
        const bool all = !id && !name && !display;
        if (all ? !client->disconnected
                : (id && client->id == *id) || (name && nameIs(*client, *name)) ||
                      (display && (client->id == *display || nameIs(*client, *display)))) {
            chosen.push_back(client.get());
        }
    }
    // Names one filter for the error, the first of id, name and display that was given, although
    // all of them may have failed.
    const char* given = id ? "id" : name ? "name" : "display";
    if (chosen.empty() && (id || name || display)) throw BadParameter(given, "no display has it");
    // Offline matches are dropped after the check for no match. If two displays share a name and
    // one is offline, the other is still told; if both are, the answer is a conflict and not a bad
    // parameter.
    std::erase_if(chosen, [](registry::Client* client) { return client->disconnected.has_value(); });
    if (chosen.empty())
        throw Conflict{id || name || display ? "the display is not connected" : "no display is connected"};
    // Encoded once, and the same text goes to each chosen display.
    const registry::SharedText text = channel::encodeMessage("client-identify", nullptr);
    for (registry::Client* client : chosen) channel::deliverToClient(stage.hub, *client, "client-identify", text);
}

/// Removes an offline display's record, as the sweep would, and sends the list to all.
void forget(Stage& stage)
{
    const std::optional<std::string> id = stage.parameters.name("id");
    if (!id) throw BadParameter("id", "missing: give the id of an offline display");
    // The attempt itself reports why it failed, so no separate check comes before it. An unknown
    // id gives 400 and a connected display 409; in both cases nothing is sent.
    switch (stage.hub.clientList.forgetClient(*id)) {
    case registry::Forget::Unknown:
        throw BadParameter("id", "no display has this id");
    case registry::Forget::Connected:
        throw Conflict{"the display is connected: only an offline display can be forgotten"};
    case registry::Forget::Removed:
        tellAll(stage.hub, channel::Shared::Clients, stage.withinBudget);
        // Forgotten for good: its identity, and the choices kept for it.
        channel::forgetDisplays(stage.hub, {*id}, stage.withinBudget);
        break;
    }
}

void sync(Stage& stage)
{
    tellAll(stage.hub, channel::Shared::TimeSync, stage.withinBudget);
}

/// How an action meets a sender that saw an older running state (its `revision` below the
/// stored one).
enum class Stale {
    Acts,     ///< acts on the state now: its outcome does not depend on what was seen
    Refused,  ///< GO, a toggle, a new timer...: made on what the sender saw, it may not be meant now
};

// One row of the action table. The two defaults suit actions that do not step the running state:
// they act whatever the sender saw, and leave nothing for Undo.
struct NamedAction {
    std::string_view name;
    void (*perform)(Stage&);
    bool needsSchedule;  ///< acts on the stored schedule, which must be readable
    Stale stale = Stale::Acts;
    bool undoable = false;  ///< the running state before it is kept for Undo
};

// Refusing stale senders guards against double presses: if one GO has raised the revision to 8,
// another that still carries 7 is refused and does not skip an item. Hold and resume name the
// state they want, so they act anyway. Names are matched whole, slash included.
constexpr NamedAction kActions[] = {
    {"go", go, true, Stale::Refused, true},
    {"previous", previous, true, Stale::Refused, true},
    {"hold", hold, true, Stale::Acts, true},
    {"resume", resume, true, Stale::Acts, true},
    {"toggle-hold", toggleHold, true, Stale::Refused, true},
    {"add", add, true, Stale::Acts, true},
    {"goto", goTo, true, Stale::Refused, true},
    {"clock", backToClock, true, Stale::Refused, true},
    {"offset", offset, true},
    {"timer", timer, true, Stale::Refused, true},
    {"timer/hold", timerHold, true, Stale::Acts, true},
    {"timer/resume", timerResume, true, Stale::Acts, true},
    {"timer/toggle", timerToggle, true, Stale::Refused, true},
    {"timer/reset", timerReset, true, Stale::Refused, true},
    {"timer/show", timerShow, true, Stale::Acts, true},
    {"timer/dismiss", timerDismiss, true, Stale::Refused, true},
    {"undo", undo, true, Stale::Refused},
    {"message", message, true},
    {"message/show", messageShow, true},
    {"message/hide", messageHide, true},
    {"message/toggle", messageToggle, true},
    {"blackout", blackout, true},
    {"identify", identify, false},
    {"forget", forget, false},
    {"sync", sync, false},
};

const NamedAction* find(std::string_view name)
{
    for (const NamedAction& action : kActions) {
        if (action.name == name) return &action;
    }
    return nullptr;
}

}  // namespace

bool isAction(std::string_view name)
{
    return find(name) != nullptr;
}

// An unknown name is answered before the show is worked out, and an unreadable schedule stops only
// the actions that need it, so displays can still be identified or synchronised then. The
// exceptions of the two refusal kinds end here; others pass on to the caller.
ActionResult performAction(channel::Hub& hub, std::string_view name, const ActionParameters& parameters,
                           std::shared_ptr<const show::ScheduleRead> read, bool withinBudget)
{
    const NamedAction* action = find(name);
    if (action == nullptr) return {404, "unknown action: " + std::string(name)};
    // Actions take the whole second of the shared clock, as the page's do: the displays tick
    // on those, so a countdown started or resumed then flips with their ticks.
    const show::Millis now = channel::sharedSecondMs(hub.config, hub.clock);
    Stage stage{hub, parameters, show::showAt(hub.config.get(), now, std::move(read)), withinBudget};
    if (action->needsSchedule && !stage.show.read->ok) {
        return {409, "the stored schedule cannot be read: " + stage.show.read->error};
    }
    // The running state as stored, kept for Undo once an action changes it.
    const json::value* stored = show::runMember(hub.config.get().at("schedule"));
    // A copy, since the action replaces the schedule that stored points into. Without a stored
    // run, the one worked out for now is written in its place, so that the first action on a new
    // schedule has a state to go back to.
    const json::value runBefore = stored != nullptr ? *stored : json::value(show::writeRun(stage.run()));
    try {
        // The revision is optional, and a sender that gives none is not checked. With 12 stored,
        // 11 is refused for the actions marked so, while 12 passes. It is read for the other
        // actions too, so a value out of range is a bad parameter for them as well.
        if (const std::optional<double> seen = parameters.number("revision", 0, double(show::kLastRevision));
            seen && action->stale == Stale::Refused && *seen < double(stage.run().revision)) {
            throw Conflict{"the show has changed since this was asked for: look again"};
        }
        action->perform(stage);
    } catch (const BadParameter& bad) {
        return {400, bad.what()};
    } catch (const Conflict& conflict) {
        return {409, conflict.why};
    }
    if (action->undoable && hub.history != nullptr) {
        const json::value* now = show::runMember(hub.config.get().at("schedule"));
        // Kept after the action has succeeded, and only if the stored run now differs, so Undo
        // gets no step that would change nothing. A refused action has returned before this.
        if (now != nullptr && *now != runBefore) hub.history->keep(runBefore.get_object());
    }
    return {};
}

}  // namespace marvolt::api
