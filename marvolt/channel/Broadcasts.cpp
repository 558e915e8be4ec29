/*
 * Sends shared state to the displays, either at once or merged over a period. merge only marks a
 * kind as pending and arms one timer; flush then calls broadcastNow for each marked kind, which
 * reads the state at that moment. No locks are needed because it all runs on the event loop's
 * thread.
 */
#include "marvolt/channel/Broadcasts.hpp"

#include "marvolt/channel/Delivery.hpp"
#include "marvolt/channel/Envelope.hpp"
#include "marvolt/channel/Hub.hpp"
#include "marvolt/channel/PeriodicTasks.hpp"
#include "marvolt/registry/ClientList.hpp"
#include "marvolt/settings/SettingsWriter.hpp"

#include <boost/json/value.hpp>

#include <exception>

namespace marvolt::channel {

// Only the schedule honours skipSocketId. The cues told after it go to the skipped connection as
// well, if they changed for it.
void broadcastNow(Hub& hub, Shared what, const std::string& skipSocketId)
{
    switch (what) {
    case Shared::Clients:
        deliverToAll(hub, "clients", encodeMessage("clients", hub.clientList.exportClients()));
        break;
    case Shared::Config:
        deliverToAll(hub, "config", encodeMessage("config", hub.writer.settingsToTell()));
        break;
    case Shared::TimeSync:
        sendTimeSync(hub);
        break;
    case Shared::Schedule:
        deliverToAll(hub, "schedule", encodeMessage("schedule", hub.writer.settingsToTell().at("schedule")),
                     skipSocketId);
        // The displays' roles are part of the schedule.
        hub.cueDelivery.tellAll(hub);
        break;
    case Shared::Cues:
        hub.cueDelivery.tellAll(hub);
        break;
    }
}

Broadcasts::Broadcasts(boost::asio::io_context& loop, std::chrono::milliseconds period) : timer_(loop), period_(period)
{}

void Broadcasts::merge(Hub& hub, Shared what, std::string skipSocketId)
{
    pending_[index(what)] = true;
    if (what == Shared::Schedule) {
        scheduleSkip_ = std::move(skipSocketId);
    }
    // Later requests do not move the deadline: with a period of 200 ms, requests at 0, 50 and 150
    // ms give one flush at 200 ms.
    if (armed_) {
        return;
    }
    armed_ = true;
    timer_.expires_after(period_);
    timer_.async_wait([this, &hub](const boost::system::error_code& error) {
        if (error) {
            return;  // cancelled: this object is going away
        }
        // Cleared before flush, so that a merge made while sending arms a new period.
        armed_ = false;
        flush(hub);
    });
}

void Broadcasts::flush(Hub& hub)
{
    // Emptied before sending, so a kind requested meanwhile stays marked for the next flush.
    const auto pending = std::exchange(pending_, {});
    for (const Shared what : {Shared::Clients, Shared::Config, Shared::TimeSync, Shared::Schedule, Shared::Cues}) {
        if (!pending[index(what)]) {
            continue;
        }
        try {
            broadcastNow(hub, what, scheduleSkip_);
        } catch (const std::exception&) {
            // As for the broadcast of a handler: it ends here, the others go on.
        }
    }
}

}  // namespace marvolt::channel
