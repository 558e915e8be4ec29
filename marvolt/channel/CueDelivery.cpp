#include "marvolt/channel/CueDelivery.hpp"

#include "marvolt/channel/Delivery.hpp"
#include "marvolt/channel/Envelope.hpp"
#include "marvolt/channel/Hub.hpp"
#include "marvolt/channel/MarvoltSocketHandler.hpp"
#include "marvolt/channel/TargetedCues.hpp"
#include "marvolt/registry/Client.hpp"
#include "marvolt/settings/SettingsWriter.hpp"
#include "marvolt/show/Targets.hpp"

#include <boost/json/value.hpp>

#include <memory>

namespace marvolt::channel {

namespace json = boost::json;

namespace {

std::string toldKey(const registry::Client& client)
{
    return client.id + '\n' + client.socketId;
}

bool watchesCues(const registry::Client& client)
{
    const auto handler = std::dynamic_pointer_cast<MarvoltSocketHandler>(client.socket);
    return handler != nullptr && handler->watchesCues();
}

/// "cues" for client: the targeted message that applies to its display (null: none), whether
/// a targeted blackout does, and for an operator's page that lists them everything targeted.
/// empty: whether that is nothing at all, as a display assumes until told.
SharedText cuesMessage(const Hub& hub, const registry::Client& client, bool& empty)
{
    const std::string role = show::roleOf(hub.writer.settingsToTell().at("schedule"), client.id);
    const CuesFor cues = hub.cues->resolve(client.id, role);
    json::object data;
    data["message"] = cues.message
                          ? json::value(json::object{{"text", cues.message->text}, {"blink", cues.message->blink}})
                          : json::value(nullptr);
    data["blackout"] = cues.blackout;
    empty = cues == CuesFor{};
    if (watchesCues(client)) {
        data["targeted"] = hub.cues->listed();
        empty = empty && hub.cues->empty();
    }
    return encodeMessage("cues", data);
}

}  // namespace

void CueDelivery::tellAll(Hub& hub)
{
    // Nothing targeted, and nobody told otherwise: nothing can have changed.
    if (hub.cues == nullptr || (hub.cues->empty() && told_.empty())) return;
    std::map<std::string, std::string> told;
    forEachConnected(hub, [&](registry::Client& client) {
        bool empty = false;
        const SharedText text = cuesMessage(hub, client, empty);
        const std::string key = toldKey(client);
        const auto before = told_.find(key);
        if (before == told_.end() ? !empty : before->second != *text) deliverToClient(hub, client, "cues", text);
        if (!empty) told[key] = *text;
    });
    told_ = std::move(told);
}

void CueDelivery::tell(Hub& hub, registry::Client& client, bool evenNothing)
{
    if (hub.cues == nullptr) return;
    bool empty = false;
    const SharedText text = cuesMessage(hub, client, empty);
    // A display assumes nothing targeted until told: the replies to init stay as they were.
    if (!empty || evenNothing) deliverToClient(hub, client, "cues", text);
    if (empty) {
        told_.erase(toldKey(client));
    } else {
        told_[toldKey(client)] = *text;
    }
}

}  // namespace marvolt::channel
