#include "marvolt/channel/MarvoltSocketHandler.hpp"

#include "marvolt/access/DisplayIdentities.hpp"
#include "marvolt/access/OperatorGate.hpp"
#include "marvolt/access/OscKey.hpp"
#include "marvolt/channel/Delivery.hpp"
#include "marvolt/channel/Envelope.hpp"
#include "marvolt/channel/PeriodicTasks.hpp"
#include "marvolt/channel/RunHistory.hpp"
#include "marvolt/channel/SharedClock.hpp"
#include "marvolt/channel/SlowWork.hpp"
#include "marvolt/core/JsonReader.hpp"
#include "marvolt/core/TimeText.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/registry/ClientList.hpp"
#include "marvolt/registry/RecordLimits.hpp"
#include "marvolt/settings/Config.hpp"
#include "marvolt/settings/SettingsText.hpp"
#include "marvolt/settings/SettingsWriter.hpp"
#include "marvolt/show/ShowAt.hpp"
#include "marvolt/show/StoredRun.hpp"

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace marvolt::channel {

namespace json = boost::json;

namespace {

using EventHandler = void (MarvoltSocketHandler::*)(const json::value&);

struct NamedHandler {
    std::string_view name;
    EventHandler handler;
    bool broadcasts;  ///< sends to every display, so it draws on the connection's budget
};

constexpr NamedHandler kEventHandlers[] = {
    {"event_init", &MarvoltSocketHandler::eventInit, true},
    {"event_client_admin_update", &MarvoltSocketHandler::eventClientAdminUpdate, true},
    {"event_client_identify", &MarvoltSocketHandler::eventClientIdentify, false},
    {"event_config_update", &MarvoltSocketHandler::eventConfigUpdate, true},
    {"event_schedule_update", &MarvoltSocketHandler::eventScheduleUpdate, true},
    {"event_time_sync", &MarvoltSocketHandler::eventTimeSync, true},
    {"event_force_time_sync", &MarvoltSocketHandler::eventForceTimeSync, true},
    {"event_operator_key", &MarvoltSocketHandler::eventOperatorKey, true},
    {"event_link_code", &MarvoltSocketHandler::eventLinkCode, false},
    {"event_show_action", &MarvoltSocketHandler::eventShowAction, true},
    {"event_watch_cues", &MarvoltSocketHandler::eventWatchCues, false},
};

/// Messages kept while a presented key is checked; a page sends a few.
constexpr std::size_t kMessagesHeldWhileAdmitting = 64;

/// What a page says when its token or link's code no longer counts, and the other problems.
std::string_view problemOf(access::Verdict verdict)
{
    switch (verdict) {
    case access::Verdict::WrongKey:
        return "wrong-key";
    case access::Verdict::TooMany:
        return "too-many";
    case access::Verdict::Expired:
        return "expired";
    case access::Verdict::Operator:
    case access::Verdict::Viewer:
        break;
    }
    return {};
}

/// The "access" a page is told: whether it may change the show, whether a key is set (and
/// fixed: by the environment, so no page can change it), and why a key it presented did not
/// count (null: it did, or none was presented).
json::value accessData(const Hub& hub, bool isOperator, std::string_view problem = {})
{
    const access::OperatorGate& gate = *hub.gate;
    json::value why = problem.empty() ? json::value(nullptr) : json::value(problem);
    json::object data{{"operator", isOperator},
                      {"keySet", gate.keySet()},
                      {"fixed", gate.keyFromEnvironment()},
                      {"problem", std::move(why)}};
    // The OSC key, for setting up show control: to operators alone, while a key guards the show.
    if (isOperator && gate.keySet() && hub.oscKey != nullptr) {
        data["osc"] = json::object{{"port", hub.oscPort}, {"key", hub.oscKey->text}};
    }
    return data;
}

/// The handler for an incoming event name: "-" stands for "_", letter case counts.
const NamedHandler* handlerFor(std::string_view event)
{
    std::string name = "event_";
    name += event;
    std::replace(name.begin(), name.end(), '-', '_');
    for (const NamedHandler& entry : kEventHandlers) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

/// Missing, null, false, zero, "", [] and {} count as no data for init.
bool isEmptyData(const json::value& data)
{
    switch (data.kind()) {
    case json::kind::null:
        return true;
    case json::kind::bool_:
        return !data.get_bool();
    case json::kind::int64:
        return data.get_int64() == 0;
    case json::kind::uint64:
        return data.get_uint64() == 0;
    case json::kind::double_:
        return data.get_double() == 0;
    case json::kind::string:
        return data.get_string().empty();
    case json::kind::array:
        return data.get_array().empty();
    case json::kind::object:
        return data.get_object().empty();
    }
    return false;
}

/// The data's members, or none for data that is not an object.
const json::object& membersOf(const json::value& data)
{
    static const json::object none;
    const json::object* object = data.if_object();
    return object != nullptr ? *object : none;
}

/// The record that data's "id" names, or null.
registry::Client* namedClient(registry::ClientList& clients, const json::value& data)
{
    const json::object* object = data.if_object();
    const json::value* id = object != nullptr ? object->if_contains("id") : nullptr;
    return id != nullptr ? clients.getClient(*id) : nullptr;
}

}  // namespace

MarvoltSocketHandler::MarvoltSocketHandler(Hub& hub, std::weak_ptr<registry::MessageSink> transport,
                                           std::string peerAddress)
    : hub_(hub),
      budget_(hub.limits.broadcastsPerSecond, hub.limits.broadcastBurst, hub.limits.broadcastStart,
              BroadcastBudget::Clock::now()),
      transport_(std::move(transport)),
      peerAddress_(std::move(peerAddress))
{}

bool MarvoltSocketHandler::send(registry::EventName event, registry::SharedText text)
{
    if (closed_) {
        return false;
    }
    const std::shared_ptr<registry::MessageSink> transport = transport_.lock();
    if (!transport || !transport->send(event, std::move(text))) {
        closed_ = true;  // a closed connection never opens again
        return false;
    }
    return true;
}

void MarvoltSocketHandler::open()
{
    boost::uuids::random_generator generate;
    id_ = boost::uuids::to_string(generate());
}

void MarvoltSocketHandler::admit(access::Presented presented)
{
    if (hub_.gate == nullptr) {
        return;
    }
    access::RunSlow runSlow;
    if (hub_.slowWork != nullptr) {
        runSlow = [work = hub_.slowWork](std::function<void()> slow, std::function<void(std::exception_ptr)> done) {
            work->run(std::move(slow), std::move(done));
        };
    }
    admitting_ = true;
    hub_.gate->admitThen(std::move(presented), peerAddress_, access::Way::Page, true, runSlow,
                         [weak = weak_from_this()](access::Admission admission) {
                             if (const auto self = weak.lock()) self->admitted(std::move(admission));
                         });
}

void MarvoltSocketHandler::admitted(access::Admission admission)
{
    admitting_ = false;
    admittedAsOperator_ = admission.verdict == access::Verdict::Operator;
    admittedGeneration_ = hub_.gate->generation();
    if (hub_.gate->keySet()) {
        json::value data = accessData(hub_, admittedAsOperator_, problemOf(admission.verdict));
        if (!admission.token.empty()) data.as_object()["token"] = admission.token;
        // A page held back tries again by itself once its keys are checked again.
        if (admission.verdict == access::Verdict::TooMany) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                hub_.gate->waitFor(peerAddress_, access::Way::Page));
            data.as_object()["retryInMs"] = static_cast<std::int64_t>(wait.count());
        }
        sendMessage("access", data);
    }
    std::vector<std::string> held = std::move(heldWhileAdmitting_);
    heldWhileAdmitting_.clear();
    for (const std::string& message : held) onMessage(message);
}

bool MarvoltSocketHandler::isOperator() const
{
    if (hub_.gate == nullptr || !hub_.gate->keySet()) {
        return true;
    }
    return admittedAsOperator_ && admittedGeneration_ == hub_.gate->generation();
}

bool MarvoltSocketHandler::viewerMay(std::string_view handlerName, const json::value& data) const
{
    if (handlerName == "event_init" || handlerName == "event_operator_key") {
        return true;
    }
    if (handlerName == "event_client_admin_update" || handlerName == "event_client_identify") {
        const registry::Client* client = namedClient(hub_.clientList, data);
        return client != nullptr && client->socketId == id_;
    }
    return false;
}

void MarvoltSocketHandler::onMessage(std::string_view message)
{
    if (admitting_) {
        if (heldWhileAdmitting_.size() < kMessagesHeldWhileAdmitting) heldWhileAdmitting_.emplace_back(message);
        return;
    }
    json::value decoded;
    try {
        decoded = core::readJson(message);
    } catch (const std::exception&) {
        return;  // not JSON: ignored
    }
    const json::object* object = decoded.if_object();
    if (object == nullptr) {
        return;
    }
    const json::value* event = object->if_contains("event");
    if (event == nullptr || !event->is_string()) {
        return;
    }
    const NamedHandler* handler = handlerFor(event->get_string());
    if (handler == nullptr) {
        return;
    }
    static const json::value noData = json::array();
    const json::value* data = object->if_contains("data");
    if (!isOperator() && !viewerMay(handler->name, data != nullptr ? *data : noData)) {
        return;  // a viewer changes nothing shared: refused without a word
    }
    withinBudget_ = !handler->broadcasts || budget_.take(BroadcastBudget::Clock::now());
    try {
        (this->*handler->handler)(data != nullptr ? *data : noData);
    } catch (const std::exception&) {
        // The handler ends at its failing step; what it sent or stored stays, nothing is
        // sent about it, and the connection goes on.
    }
}

void MarvoltSocketHandler::onClose()
{
    closed_ = true;
    // Every record of the connection: a connection may have made more than one.
    const core::Instant now = hub_.clock.now();
    for (const auto& client : hub_.clientList.clients) {
        if (client->socketId == id_) {
            client->setDisconnected(now);
        }
    }
    sendMessageToOthers("clients", hub_.clientList.exportClients());
}

void MarvoltSocketHandler::broadcast(Shared what, bool withinBudget, const std::string& skipSocketId)
{
    if (withinBudget) {
        broadcastNow(hub_, what, skipSocketId);
    } else {
        hub_.broadcasts.merge(hub_, what, skipSocketId);
    }
}

void MarvoltSocketHandler::saveThenBroadcast(Shared what, std::shared_ptr<const json::value> sent)
{
    // The sender of a schedule is spared the echo only when the displays are told of just what
    // it sent (a later change in the same write, or a stored running state kept over the
    // sender's, goes to the sender too).
    // The displays hear of a change only once the file holds it (or a later one), and of the
    // changes one write saved, once.
    hub_.writer.save([self = shared_from_this(), what, within = withinBudget_, sent](bool saved) {
        Hub& hub = self->hub_;
        if (!saved) {
            self->refuse(what, "the settings file cannot be written");
            return;
        }
        if (!hub.broadcasts.firstAfterWrite(what, hub.writer.finishedWrites())) {
            return;
        }
        const bool senderHasIt = sent && hub.writer.settingsToTell().at("schedule") == *sent;
        self->broadcast(what, within, senderHasIt ? self->id_ : std::string());
    });
}

void MarvoltSocketHandler::refuse(Shared what, const std::string& reason)
{
    const json::object& told = hub_.writer.settingsToTell();
    const std::shared_ptr<const show::ScheduleRead> stored = show::readStoredSchedule(told);
    const std::string_view event = what == Shared::Schedule   ? "schedule_update"
                                   : what == Shared::TimeSync ? "time_sync"
                                                              : "config_update";
    sendMessage("refused",
                json::object{{"event", event}, {"reason", reason}, {"revision", stored->schedule.run.revision}});
    // What holds instead, so that the sender shows it.
    if (what == Shared::Schedule) sendMessage("schedule", told.at("schedule"));
    if (what == Shared::Config) sendMessage("config", told);
}

void MarvoltSocketHandler::sendMessage(registry::EventName event, const json::value& data)
{
    deliver(hub_, *this, event, encodeMessage(event, data));
}

void MarvoltSocketHandler::sendMessageToClient(registry::Client& client, registry::EventName event,
                                               const json::value& data)
{
    if (client.disconnected) {
        return;
    }
    deliverToClient(hub_, client, event, encodeMessage(event, data));
}

void MarvoltSocketHandler::sendMessageToAll(registry::EventName event, const json::value& data)
{
    deliverToAll(hub_, event, encodeMessage(event, data));
}

void MarvoltSocketHandler::sendMessageToOthers(registry::EventName event, const json::value& data)
{
    deliverToAll(hub_, event, encodeMessage(event, data), id_);
}

MarvoltSocketHandler::OwnRecord MarvoltSocketHandler::ownRecord(const json::value* id, std::string_view proof) const
{
    const json::string* handle = id != nullptr ? id->if_string() : nullptr;
    if (handle == nullptr) return {OwnRecord::New, false};
    const access::ProofCheck check =
        hub_.identities != nullptr ? hub_.identities->check(*handle, proof) : access::ProofCheck::Unknown;
    if (const registry::Client* known = hub_.clientList.getClient(*id)) {
        if (check == access::ProofCheck::Proven) return {OwnRecord::Reattach, true};
        // A record whose display holds a proof is its alone; one made without: as before, from
        // the address it had.
        if (check == access::ProofCheck::Refused || known->ip != peerAddress_) return {OwnRecord::New, false};
        return {OwnRecord::Reattach, false};
    }
    // After a restart: the display that proves its handle gets its record back, and a display
    // of an earlier version takes the handle its choices are kept under.
    const bool claims = check == access::ProofCheck::Unclaimed && access::isProofText(proof);
    if (check == access::ProofCheck::Proven || claims) return {OwnRecord::Revive, false};
    return {OwnRecord::New, false};
}

void MarvoltSocketHandler::eventInit(const json::value& data)
{
    initialised_ = true;
    const bool registers = !isEmptyData(data);
    // Data that is not an object counts as an object without members.
    const json::object& members = membersOf(data);
    const json::value* id = members.if_contains("id");
    const json::value* proofValue = members.if_contains("proof");
    const std::string_view proof = proofValue != nullptr && proofValue->is_string()
                                       ? std::string_view(proofValue->get_string())
                                       : std::string_view();
    const OwnRecord own = registers ? ownRecord(id, proof) : OwnRecord{};
    if (registers && own.kind != OwnRecord::Reattach &&
        hub_.clientList.countBySocketId(id_) >= hub_.limits.recordsPerConnection) {
        return;  // a display makes one record: this is a flood, refused without a word
    }

    sendMessage("time-sync", json::value(core::writeTimeText(getCurrentTime(hub_.config, hub_.clock))));

    if (registers) {
        registry::Client* client = nullptr;
        if (own.kind == OwnRecord::Reattach) {
            client = hub_.clientList.clientConnect(*id, shared_from_this(), own.proven);
        } else {
            hub_.clientList.makeRoom(hub_.limits.records);
            client = own.kind == OwnRecord::Revive
                         ? &hub_.clientList.createClient(shared_from_this(), std::string(id->get_string()))
                         : &hub_.clientList.createClient(shared_from_this());
        }
        rememberIdentity(client->id, proof);
        if (own.kind == OwnRecord::Revive) placeAmongKnown(*client);
        client->merge(registry::fittingSettings(members, hub_.limits));
        sendMessage("client-settings", client->toDict());
    }

    sendMessage("config", hub_.writer.settingsToTell());
    if (withinBudget_) {
        sendMessageToAll("clients", hub_.clientList.exportClients());
    } else {
        // Past the budget the others get the list merged; this display's own replies keep
        // their order.
        if (const registry::Client* own = hub_.clientList.getClientBySocketId(id_); own && !own->disconnected) {
            sendMessage("clients", hub_.clientList.exportClients());
        }
        hub_.broadcasts.merge(hub_, Shared::Clients);
    }
    sendMessage("ipaddresses", json::value_from(hub_.hostAddresses()));
    if (registers) {
        if (registry::Client* own = hub_.clientList.getClientBySocketId(id_); own && !own->disconnected) {
            hub_.cueDelivery.tell(hub_, *own);
        }
    }
}

void MarvoltSocketHandler::placeAmongKnown(const registry::Client& revived)
{
    if (hub_.identities == nullptr) return;
    const std::optional<std::uint64_t> order = hub_.identities->order(revived.id);
    if (!order) return;
    for (const auto& client : hub_.clientList.clients) {
        if (client.get() == &revived) continue;
        const std::optional<std::uint64_t> other = hub_.identities->order(client->id);
        if (!other || *other > *order) {
            hub_.clientList.moveBefore(revived, *client);
            return;
        }
    }
}

void MarvoltSocketHandler::rememberIdentity(const std::string& handle, std::string_view proof)
{
    if (hub_.identities == nullptr || !access::isProofText(proof)) return;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(hub_.clock.now().time_since_epoch()).count();
    if (hub_.identities->check(handle, proof) == access::ProofCheck::Proven) {
        hub_.identities->seen(handle, now);
    } else {
        hub_.identities->remember(handle, proof, now);
    }
}

void MarvoltSocketHandler::eventClientAdminUpdate(const json::value& data)
{
    registry::Client* client = namedClient(hub_.clientList, data);
    if (client == nullptr || !registry::updateFits(*client, data.get_object(), hub_.limits)) {
        return;
    }
    if (client->merge(data.get_object())) {
        sendMessageToClient(*client, "client-settings", client->toDict());
    }
    broadcast(Shared::Clients, withinBudget_);
}

void MarvoltSocketHandler::eventClientIdentify(const json::value& data)
{
    registry::Client* client = namedClient(hub_.clientList, data);
    if (client == nullptr) {
        return;
    }
    sendMessageToClient(*client, "client-identify", nullptr);
}

void MarvoltSocketHandler::eventConfigUpdate(const json::value& data)
{
    if (data.is_null()) {
        return;
    }
    // Data that is not an object counts as an object without members.
    const json::object& members = membersOf(data);
    bool changed = false;
    for (const std::string_view key : {"scheduleOffset", "warnTime"}) {
        if (const json::value* value = members.if_contains(key)) {
            hub_.config.put(key, *value);
            changed = true;
        }
    }
    if (changed) {
        saveThenBroadcast(Shared::Config);
    } else {
        broadcast(Shared::Config, withinBudget_);
    }
}

void MarvoltSocketHandler::eventScheduleUpdate(const json::value& data)
{
    // A running state made on an older schedule leaves the stored one in place; then every
    // display, the sender too, hears of the schedule as stored.
    show::ScheduleMeeting meeting = show::meetStoredRun(hub_.config.get().at("schedule"), data);
    // The running state follows an edit of the items here rather than on every page.
    if (!meeting.keptStoredRun) {
        show::followEdit(hub_.config.get(), sharedSecondMs(hub_.config, hub_.clock), meeting.schedule);
    }
    // The file is written whole on every change: a schedule that would make it huge is refused.
    if (!settings::fitsSettingsText(meeting.schedule, 1, hub_.limits.scheduleFileBytes)) {
        refuse(Shared::Schedule, "the schedule would make the settings file larger than " +
                                     std::to_string(hub_.limits.scheduleFileBytes / 1024) + " KB");
        return;
    }
    hub_.config.put("schedule", std::move(meeting.schedule));
    if (hub_.history != nullptr && hub_.history->size() > 0) {
        // Undo brings back no item that the edit removed.
        const std::shared_ptr<const show::ScheduleRead> read = show::readStoredSchedule(hub_.config.get());
        std::vector<std::string> ids;
        for (const show::Item& item : read->schedule.items) ids.push_back(item.id);
        if (read->ok) hub_.history->keepOnlyItems(ids);
    }
    saveThenBroadcast(Shared::Schedule, std::make_shared<const json::value>(data));
}

void MarvoltSocketHandler::eventTimeSync(const json::value& data)
{
    const json::string* text = data.if_string();
    const std::optional<core::Instant> given = text != nullptr ? core::parseTimeText(*text) : std::nullopt;
    // A local time early in the year 1 can fall before it in UTC: no shared time there.
    if (!given || !core::isWritable(*given)) {
        return;
    }
    const std::int64_t micros = (*given - hub_.clock.now()).count();
    // The running instants move with the shared clock, to the whole second, so that no
    // remaining time jumps.
    const double givenMs = static_cast<double>(given->time_since_epoch().count()) / 1000.0;
    const double moved = std::floor((givenMs - sharedNowMs(hub_.config, hub_.clock) + 500) / 1000) * 1000;
    const std::optional<json::value> schedule =
        show::movedSchedule(hub_.config.get(), sharedSecondMs(hub_.config, hub_.clock), moved);
    hub_.config.put("timeOffset", offsetMillisFromDifference(micros));
    saveThenBroadcast(Shared::TimeSync);
    if (schedule) {
        hub_.config.put("schedule", *schedule);
        saveThenBroadcast(Shared::Schedule);
    }
}

void MarvoltSocketHandler::eventForceTimeSync(const json::value&)
{
    broadcast(Shared::TimeSync, withinBudget_);
}

void MarvoltSocketHandler::eventOperatorKey(const json::value& data)
{
    const json::object* object = data.if_object();
    const json::value* key = object != nullptr ? object->if_contains("key") : nullptr;
    if (hub_.gate == nullptr || key == nullptr || !(key->is_string() || key->is_null())) {
        return;
    }
    // Only on this computer, so that no guest on the venue's network can lock the crew out.
    if (!access::isLoopbackAddress(peerAddress_) || !isOperator()) {
        sendMessage("operator-key", json::object{{"error",
                                                  "the operator key can be chosen only on an operator page "
                                                  "opened on the server's own computer"}});
        return;
    }
    const std::optional<std::string_view> chosen =
        key->is_string() ? std::optional<std::string_view>(key->get_string()) : std::nullopt;
    try {
        hub_.gate->checkChange(chosen);
        if (!chosen || hub_.slowWork == nullptr) {
            hub_.gate->change(chosen);
            keyChanged();
            return;
        }
    } catch (const access::KeyChangeError& error) {
        sendMessage("operator-key", json::object{{"error", error.what()}});
        return;
    }
    // Hashing the key takes about a tenth of a second: off the loop, answered on it.
    auto hash = std::make_shared<std::string>();
    hub_.slowWork->run(
        [hash, text = std::string(*chosen), file = hub_.gate->keptFile()]() mutable {
            *hash = access::OperatorGate::keepKey(std::move(text), file);
        },
        [self = shared_from_this(), hash](std::exception_ptr failure) {
            try {
                if (failure) std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                self->sendMessage("operator-key", json::object{{"error", error.what()}});
                return;
            }
            self->hub_.gate->adoptKeptKey(std::move(*hash));
            self->keyChanged();
        });
}

void MarvoltSocketHandler::eventLinkCode(const json::value&)
{
    if (hub_.gate == nullptr || !hub_.gate->keySet()) {
        return;
    }
    const auto life = std::chrono::duration_cast<std::chrono::milliseconds>(hub_.gate->linkCodeLife());
    sendMessage("link-code", json::object{{"code", hub_.gate->makeLinkCode()},
                                          {"expiresInMs", static_cast<std::int64_t>(life.count())}});
}

void MarvoltSocketHandler::keyChanged()
{
    const bool keySet = hub_.gate->keySet();
    admittedAsOperator_ = true;
    admittedGeneration_ = hub_.gate->generation();
    sendMessage("operator-key", json::object{{"keySet", keySet}});
    json::value own = accessData(hub_, true);
    // The page keeps a token of its own, never the key.
    if (keySet) own.as_object()["token"] = hub_.gate->issueToken();
    sendMessage("access", own);
    // Every other page presented no key, or the old one: each is told what it is now.
    deliverToAll(hub_, "access", encodeMessage("access", accessData(hub_, !keySet)), id_);
    // Who is an operator changed, and so did who hears of everything targeted.
    hub_.cueDelivery.tellAll(hub_);
}

void MarvoltSocketHandler::eventWatchCues(const json::value& data)
{
    watchesCues_ = data.is_bool() && data.get_bool();
    if (registry::Client* own = hub_.clientList.getClientBySocketId(id_); own && !own->disconnected) {
        hub_.cueDelivery.tell(hub_, *own, true);
    }
}

void MarvoltSocketHandler::eventShowAction(const json::value& data)
{
    const json::object& members = membersOf(data);
    const json::value* action = members.if_contains("action");
    const json::value* parameters = members.if_contains("parameters");
    std::optional<std::string> why;
    if (action == nullptr || !action->is_string()) {
        why = "no action named";
    } else if (parameters != nullptr && !parameters->is_null() && !parameters->is_object()) {
        why = "the parameters are not an object";
    } else if (!hub_.performAction) {
        why = "actions are not taken here";
    } else {
        static const json::object none;
        why = hub_.performAction(action->get_string(),
                                 parameters != nullptr && parameters->is_object() ? parameters->get_object() : none,
                                 withinBudget_);
    }
    if (!why) return;
    const std::shared_ptr<const show::ScheduleRead> stored = show::readStoredSchedule(hub_.writer.settingsToTell());
    sendMessage("refused", json::object{{"event", "show_action"},
                                        {"reason", std::move(*why)},
                                        {"revision", stored->schedule.run.revision}});
}

}  // namespace marvolt::channel
