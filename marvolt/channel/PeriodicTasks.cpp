/*
 * Sends the channel's recurring messages and sweeps stale records on event-loop timers.
 * PeriodicTasks owns each timer through a shared Task, while the pending wait holds that Task only
 * weakly, so destroying the owner ends the repetition. The channel's jobs capture the Hub by
 * reference, so it must outlive their last run.
 */
#include "marvolt/channel/PeriodicTasks.hpp"

#include "marvolt/channel/Delivery.hpp"
#include "marvolt/channel/DisplayChoices.hpp"
#include "marvolt/channel/Envelope.hpp"
#include "marvolt/channel/Hub.hpp"
#include "marvolt/channel/SharedClock.hpp"
#include "marvolt/core/TimeText.hpp"
#include "marvolt/registry/ClientList.hpp"
#include "marvolt/settings/Config.hpp"

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include <exception>

namespace marvolt::channel {

namespace json = boost::json;

void sendTimeSync(Hub& hub)
{
    forEachConnected(hub, [&hub](registry::Client& client) {
        // A fresh reading for each display.
        const std::string now = core::writeTimeText(getCurrentTime(hub.config, hub.clock));
        deliverToClient(hub, client, "time-sync", encodeMessage("time-sync", json::value(now)));
    });
}

void cleanupDisconnectedClients(Hub& hub)
{
    if (!hub.clientList.removeDisconnectedClients(hub.config.get("ignoreDisconnectAfter"))) {
        return;
    }
    // The export changes during the loop only when a send finds a connection closed and
    // marks a record, so it is made again only then.
    SharedText exported;
    forEachConnected(hub, [&hub, &exported](registry::Client& client) {
        if (!exported) {
            exported = encodeMessage("clients", hub.clientList.exportClients());
        }
        // A failed delivery means the list just sent may be out of date: the displays after this
        // one get a new export, those before it keep the text they got.
        if (!deliverToClient(hub, client, "clients", exported)) {
            exported.reset();
        }
    });
}

void sendMyIpAddressList(Hub& hub)
{
    const SharedText text = encodeMessage("ipaddresses", json::value_from(hub.hostAddresses()));
    deliverToAll(hub, "ipaddresses", text);
}

struct PeriodicTasks::Task {
    Task(boost::asio::io_context& loop, std::chrono::milliseconds period, std::function<void()> run)
        : timer(loop), period(period), run(std::move(run))
    {}

    boost::asio::steady_timer timer;
    std::chrono::milliseconds period;
    std::function<void()> run;
};

PeriodicTasks::PeriodicTasks(boost::asio::io_context& loop) : loop_(loop) {}

// Dropping the shared pointers destroys the timers, which cancels their waits; a handler still to
// come then finds an error or no task.
PeriodicTasks::~PeriodicTasks() = default;

void PeriodicTasks::every(std::chrono::milliseconds period, std::function<void()> task)
{
    auto entry = std::make_shared<Task>(loop_, period, std::move(task));
    // This first expiry is the base to which schedule adds whole periods, so it must be set before
    // the first wait.
    entry->timer.expires_after(period);
    schedule(entry);
    tasks_.push_back(std::move(entry));
}

void PeriodicTasks::schedule(const std::shared_ptr<Task>& task)
{
    // A strong pointer here would let the pending wait keep its own timer alive after the owner is
    // gone.
    task->timer.async_wait([weak = std::weak_ptr<Task>(task)](const boost::system::error_code& error) {
        const std::shared_ptr<Task> task = weak.lock();
        if (error || !task) {
            return;  // cancelled, or the tasks are gone
        }
        // Counted from the previous expiry, so that the period does not drift.
        task->timer.expires_at(task->timer.expiry() + task->period);
        // Armed before the run, so a task that throws is already due again. Expiries missed during
        // a delay are made up: with a 60 s period, an expiry at 60 s handled at 200 s is followed
        // at once by those of 120 s and 180 s, then by 240 s on time.
        schedule(task);
        try {
            task->run();
        } catch (const std::exception&) {
            // This run ends here; the timer goes on.
        }
    });
}

void PeriodicTasks::startChannelTasks(Hub& hub)
{
    using std::chrono::milliseconds;
    every(milliseconds{60000}, [&hub] { sendTimeSync(hub); });
    every(milliseconds{600000}, [&hub] { cleanupDisconnectedClients(hub); });
    every(milliseconds{600000}, [&hub] { forgetDisplaysNotSeen(hub); });
    every(milliseconds{300000}, [&hub] { sendMyIpAddressList(hub); });
}

}  // namespace marvolt::channel
